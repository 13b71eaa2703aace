// help_text.cpp - the manual page of qdbq.
#include "cli_options.h"
#include "commands.h"
#include "help_format.h"

namespace qdbq {

std::string HelpText() {
    return R"(NAME
    qdbq - ask the printer-dependence database, and see why it answers so

SYNOPSIS
    qdbq FAMILY KEY [context options] [--buffer BYTES] [--explain] [--json]
              [--db DATABASE]
    qdbq keys [--db DATABASE] [--json]
    qdbq tree KEY [--db DATABASE] [--dot | --json] [--depth N]
    qdbq diff DATABASE-A DATABASE-B [context options] [--each-list] [--walk-all]
              [--json]
    qdbq coverage [DATABASE] [--json]
    qdbq --help | --version

DESCRIPTION
    qdbq asks the library's built-in database one question through the
    family's exported entry point, exactly as a driver component would, and
    shows the result code by name, the needed size and the value decoded by
    its kind:

      numbers     the 32-bit integers of the answer; printable areas, page
                  lengths and SM status records also by their fields
      text        the UTF-16 text, without its terminating NUL
      bytes       a hex dump, then the printer commands it holds: raster
                  commands ESC ( letter with their parameter length (the page
                  format ESC ( p field by field, in its units), ESC @, form
                  feeds, control-text headers and control texts line by line
      item lists  the Drv list keys, as a table of QDB_ITEM records
      print mode  Drv key 0x101E, record by record and field by field

    Without --buffer the two-call convention is made: a call without a
    buffer, then, on QDB_MORE_DATA, a call with a buffer of the needed size.
    Both calls are shown. The needed size is shown as "not written" when a
    call left it alone (the Drv lists do so on QDB_OK). A command sequence
    names the entries that answered nothing under the context (the library
    leaves them out of the answer), with or without --explain.

    Every option that takes a value also takes it after '=' (--set=4=1,
    --db=-). Where a database file is expected, "-" reads it from standard
    input.

FAMILIES AND KEYS
    FAMILY is root, drv, lm, mnt, pa or sm (any case), or internal for the
    keys 0x5000 to 0x5FFF, which no entry point accepts: those are answered
    by the engine's own lookup and fetch on the built-in image. KEY is
    decimal or hexadecimal (0x1019) and must lie in the family's range.

CONTEXT OPTIONS
    --set N=V          setting N is V (decimal or hex; 0x80000001 is taken as
                       the 32-bit pattern); repeatable. N may be a setting's
                       name in the built-in schema (--set paper_code=9; see
                       qdb/qdbapi/KEYS.md)
    --settings COUNT   the context holds COUNT settings (default )" +
           std::to_string(kDefaultSettingCount) + R"(); every
                       --set index must be below it
    --no-settings      the context has no settings array at all
    --string N=TEXT    context string N is TEXT; repeatable
    --null-string N    context string N is a null pointer
    --strings COUNT    the context holds COUNT strings (default: one past the
                       highest --string index, or none); strings not given
                       are null entries
    --printer NAME     the printer by name; the library opens it for the one
                       query. On Linux printers live in the folder named by
                       QDB_SPOOL_DIR, one subfolder per printer, one file per
                       printer-data value.

QUERY OPTIONS
    --buffer BYTES     make one call with a buffer of BYTES bytes instead of
                       the two-call convention (0 passes a buffer of size 0);
                       a success that leaves the needed size alone (the Drv
                       lists) is followed by a size call for the value's size
    --explain          show the walk: every node visited, the settings,
                       strings and printer data read with their values, the
                       case taken and the leaf found; for a walk without a
                       leaf, where it stopped and why. Command sequences
                       show the walk of every entry; item lists the walk of
                       their own tree and of their default key; the
                       print-mode record the selector that matches.
    --json             machine-readable output, one JSON object
    --db DATABASE      ask another database than the built-in one (see
                       COMPARING for what DATABASE may be); it is asked
                       through the engine's family query on its image, the
                       code behind the entry points

BROWSING
    keys               every key of the database by family, with the
                       description declared in the sources' schema (--json
                       adds the key's name and the kind of its answer)
    tree KEY           the key's tree in the source form of the database
                       language (every key sharing the tree is named with
                       it); for command sequences the sequence entry, for map
                       lists the item-name map group, for 0x101E the selector
                       and record tables
    tree KEY --dot     the same tree as a Graphviz graph (dot -Tsvg): ranks
                       run left to right and each entry of a command
                       sequence is a cluster of its own
    tree KEY --json    the nodes and edges of the tree as one JSON object
    --depth N          with --dot or --json: successors of nodes at depth N
                       are left out (the node says how many)
    --db DATABASE      browse another database than the built-in one

COMPARING
    diff A B           without context options: compares the whole databases.
                       For every key, the inputs its walks read in either
                       database (settings, strings, the printer and its
                       stored data, and whether each is there at all) are
                       divided into regions by the case values and ranges of
                       both trees; each region's answers (result, needed
                       size, bytes) are compared. Exit 0 with one line "no
                       answer differs" when none does; else each differing
                       key with its region, a context that shows it and
                       both answers decoded. Generated values are tried at
                       points on both sides of their boundaries. Keys whose
                       trees are the same in both are equal without walking
                       (--walk-all walks them too).
    diff A B [context options]
                       asks every key of both databases under that one
                       context and reports the keys whose result, needed size
                       or value differ.
                       A and B are each a binary image file, a .qdb
                       source file, a folder of .qdb sources, or "builtin".
                       The digits of the clock text never compare.
    coverage [DATABASE] [--json]
                       the same enumeration on one database (default
                       builtin): per key its regions, distinct answers and
                       the inputs it reads; then every leaf, case and when
                       branch no context reaches, at its source line when
                       DATABASE is given as sources
    --each-list        compare also under every item of the Drv lists that
                       enumerate a setting (0x100D, 0x100F, 0x1011, 0x1013,
                       0x1014, 0x1017, 0x104E): the base context with that
                       setting replaced by the item, one at a time

)" + qdb_tools::FormatExitStatuses() +
           R"(
    --help and --version print to standard output and exit with 0. Faults
    are written as "qdbq: error: message" on standard error, and faults in
    a database's sources as FILE:LINE:COLUMN: error: message. Notes (a key
    not in the database, a printer that could not be opened, which names
    the store QDB_SPOOL_DIR on Linux) read "qdbq: note: ..." and leave the
    status as the answer set it.

EXAMPLES
    qdbq root 0x0002
    qdbq drv 0x1019 --set 4=1 --set 9=0 --set 5=1 --set 8=2 --set 6=1 --set 28=9
    qdbq drv 0x1010 --set 4=1
    qdbq sm 0x6001 --set 5=28 --strings 6
    qdbq drv 0x1007 --set 4=1 --set 9=2 --explain
    qdbq tree 0x1007 --dot | dot -Tsvg > tree.svg
    qdbq tree 0x1019 --dot --depth 3 | dot -Tsvg > sequence.svg
    qdbc --image - qdb/qdbapi/data | qdbq drv 0x1019 --db - --set 28=9
    qdbq diff builtin qdb/qdbapi/data --set 4=1 --each-list
)";
}

} // namespace qdbq
