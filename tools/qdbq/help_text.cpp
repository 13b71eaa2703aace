// help_text.cpp - the manual page of qdbq.
#include "cli_options.h"
#include "commands.h"
#include "help_format.h"
#include "options_table.h"

#include <vector>

namespace qdbq {
namespace {

// The options of one group, as --help lists them.
std::string OptionList(OptionGroup group) {
    // Gathers the `info` part of each matching table entry, because the formatter takes plain
    // option descriptions and knows nothing of this tool's groups. The vector holds copies and
    // lives only for this call. It stays empty when no entry of kOptions carries the group asked
    // for, and the formatter is then still called, with nothing to list.
    std::vector<qdb_tools::OptionInfo> infos;
    // Walks the whole table once per group and keeps the table's order, so moving an entry within
    // kOptions moves it within its list in the manual page. The order of the groups themselves is
    // not taken from the table: it is fixed by the sequence of OptionList calls in HelpText, which
    // places Context first, then Query with General, Tree, Compare and Export.
    for (const QdbqOption &o : kOptions) {
        // An entry has a single group, so it is printed under one heading at most. A Tree option,
        // for example, is passed over while the Context list is built and picked up by the later
        // call for Tree. The filter also means that an option given a new group stays out of the
        // manual page until HelpText gets an OptionList call for that group; adding it to kOptions
        // is enough only for the groups already asked for there.
        if (o.group == group) infos.push_back(o.info);
    }
    // The result is spliced into the page as it comes, without trimming or extra indentation.
    // HelpText joins the Query and General lists with nothing between them, so the formatted text
    // has to end its own last line; otherwise the first General option would run on from the last
    // Query option. The literals that follow a list start with a line break of their own, which
    // then shows as the blank line before the next paragraph or heading.
    return qdb_tools::FormatOptions(infos);
}

} // namespace

// Builds the page anew on each call by joining fixed text with parts computed from the program's
// tables: the option lists, the default setting count and the exit statuses. Those parts follow
// their tables without an edit here. Figures typed into the text do not: the limits of 4096
// classes and 4000000 regions, and the exit numbers named under diff and coverage, have to be
// changed by hand together with the code they describe.
std::string HelpText() {
    // The text is made of raw literals, so line breaks, quotes, backslashes and leading spaces
    // reach the reader exactly as typed, and indenting the text to suit the code would shift the
    // page. NAME stands on the opening line to keep the page from starting with an empty one. A
    // closing parenthesis directly followed by a double quote ends a literal, so the prose must
    // avoid that pair. Each literal needs a std::string beside it in the chain of additions, since
    // two bare literals cannot be added; the first OptionList call supplies it and the running sum
    // carries it on.
    return R"(NAME
    qdbq - ask the printer-dependence database, and see why it answers so

SYNOPSIS
    qdbq FAMILY KEY [context options] [--buffer BYTES] [--explain] [--json]
              [--db DATABASE]
    qdbq keys [--db DATABASE] [--json]
    qdbq settings [FAMILY] [--db DATABASE] [--json]
    qdbq tree KEY [--db DATABASE] [--dot | --json] [--depth N]
    qdbq diff DATABASE-A DATABASE-B [context options] [--each-list] [--walk-all]
              [--json]
    qdbq coverage [DATABASE] [--json]
    qdbq export ppd|ipp [DATABASE] [--output FILE]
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

    Options may stand anywhere on the line (qdbq --explain drv 0x1019);
    after "--" every argument is a word of the command. Every option that
    takes a value also takes it after '=' (--set=4=1, --db=-). Where a
    database file is expected, "-" reads it from standard input.

FAMILIES AND KEYS
    FAMILY is root, drv, lm, mnt, pa or sm (any case), or internal for the
    keys 0x5000 to 0x5FFF, which no entry point accepts: those are answered
    by the engine's own lookup and fetch on the built-in image. KEY is
    decimal or hexadecimal (0x1019), or the key's name in the schema
    (drv_paper_size, or the constant QDB_KEY_DRV_PAPER_SIZE, any case; a former
    name is still taken), and must lie in the family's range. Names are
    looked up in the schema of the database asked (the built-in one unless
    --db names sources).

CONTEXT OPTIONS
)" + OptionList(OptionGroup::Context) +
           R"(
    The default context holds )" +
           std::to_string(kDefaultSettingCount) + R"( settings, as many as the Drv trees read.

QUERY OPTIONS
)" + OptionList(OptionGroup::Query) +
           OptionList(OptionGroup::General) + R"(
BROWSING
    keys               every key of the database by family, with the
                       description declared in the sources' schema (--json
                       adds the key's name and the kind of its answer)
    settings [FAMILY]  the settings the schema names, of one family or of
                       all: family, index, name, and the keys whose trees
                       read the setting
    tree KEY           the key's tree in the source form of the database
                       language (every key sharing the tree is named with
                       it); for command sequences the sequence entry, for map
                       lists the item-name map group, for 0x101E the selector
                       and record tables; with --json the nodes and edges of
                       the tree as one JSON object
)" + OptionList(OptionGroup::Tree) +
           R"(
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
                       (--walk-all walks them too). A command sequence with
                       as many entries in both is compared entry by entry;
                       the run of entries from the first to the last that
                       differs is then compared joined, and each difference
                       is confirmed by asking the whole key. Entries that
                       differ where the whole answers are equal send the
                       key to a walk of all its regions, which decides. A
                       key that cannot be compared whole (more than 4096
                       classes of one input, more than 4000000 regions, or
                       a difference of entries that the whole walk, being
                       capped, cannot confirm) is listed as
                       "inconclusive: ..." (JSON: "inconclusive"), also
                       beside a difference it shows; when no key differs,
                       the exit status is 5.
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
                       the inputs it reads (a command sequence entry by
                       entry: its entries' regions and distinct entry
                       answers); then every leaf, case and when
                       branch no context reaches, at its source line when
                       DATABASE is given as sources. A node written after
                       `unreached "reason"` in the sources (and what lies
                       below it) is listed as accepted with its reason. Exit
                       6 when anything is unreached and not accepted; else 1
                       when an annotated node is reached after all; else 5
                       when a key could not be walked whole; else 0
)" + OptionList(OptionGroup::Compare) +
           R"(
EXPORTING
    export ppd [DATABASE] [--output FILE]
                       the printer as a PPD 4.3 file (default builtin, to
                       standard output): the paper list's sizes with their
                       printable areas under the standard size names of
                       libcups, borderless sizes as NAME.Fullbleed, the
                       user-defined size range, the media types, the levels
                       with their resolution and quality, the colour modes,
                       the defaults the lists mark, and constraints for the
                       combinations the database refuses. Descriptive only:
                       it names no filter. Needs a qdbq built with libcups.
    export ipp [DATABASE] [--output FILE]
                       the printer's IPP attributes in ipptool's attribute
                       file form, which ippeveprinter -a FILE serves: media
                       with each paper's margins and its borderless variant,
                       media types, qualities, resolutions, colour modes and
                       every default. What the database does not hold (maker,
                       model, the user-defined size range, the default
                       paper, media-type keywords, the quality of each level,
                       the colour modes) comes from the schema's facts, so
                       DATABASE is builtin or sources, not a binary image
                       (also --db DATABASE).
)" + OptionList(OptionGroup::Export) +
           "\n" + qdb_tools::FormatExitStatuses() +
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
    qdbq drv drv_paper_size --set paper_code=9
    qdbq settings drv
    qdbq tree 0x1007 --dot | dot -Tsvg > tree.svg
    qdbq tree 0x1019 --dot --depth 3 | dot -Tsvg > sequence.svg
    qdbc --image - qdb/qdbapi/data | qdbq drv 0x1019 --db - --set 28=9
    qdbq diff builtin qdb/qdbapi/data --set 4=1 --each-list
)";
}

} // namespace qdbq
