// options_table.h - qdbq's commands and options. The command line is read
// with it (an option may stand anywhere, and its value follows it), the
// option lists of --help (and so of the manual page) and the shell
// completion are made from it. Every option of every command is listed.
#ifndef QDBQ_OPTIONS_TABLE_H
#define QDBQ_OPTIONS_TABLE_H

#include "help_format.h"

#include <cstdint>

namespace qdbq {

// The commands besides a query (FAMILY KEY).
inline constexpr const char *kCommands[] = {"keys",     "tree",     "diff",
                                            "coverage", "settings", "export"};

// What qdbq export writes.
inline constexpr const char *kExportFormats[] = {"ppd", "ipp"};

// Where --help lists an option.
enum class OptionGroup : uint8_t { Context, Query, Tree, Compare, Export, General, Info };

// Pairs an option's command-line form with the help group it is listed under. The table built from
// this type drives the reading of the command line: main looks each dashed word up by its exact
// name, dashes included, and learns from the entry whether the next word is the option's value. It
// then moves the options behind the plain words, and the command's own parser takes over from
// there. The data is constant and the same for all commands, so the table tells known options from
// unknown ones, not which command accepts which.
struct QdbqOption {
    // Affects only where the option is listed; the lookup on the command line passes over it, so
    // an option of any group is let through for every command.
    OptionGroup group;
    // The entries give the name, the value's placeholder and the help text, in that order. A null
    // placeholder marks a flag without a value; any other text makes the reader take the next word
    // as the value, even if that word begins with a dash.
    qdb_tools::OptionInfo info;
};

// An option needs a row here before any command can see it, else the tool stops with "unknown
// option". The placeholder must match what the command's parser expects: "tree --depth 2 Drv" is
// reordered to "tree Drv --depth 2", but with a null placeholder the 2 would be taken for a plain
// word. The search ends at the first equal name, so names must be unique. The rows for --help and
// --version serve the listing, as main handles both before it searches the table.
inline constexpr QdbqOption kOptions[] = {
    {OptionGroup::Context,
     {"--set", "N=V",
      "setting N is V (decimal or hex; 0x80000001 is taken as the 32-bit pattern); repeatable, "
      "the last value of a setting counts. N may be a setting's name in the schema of the key's "
      "family (--set paper_code=9; see qdbq settings)"}},
    {OptionGroup::Context,
     {"--settings", "COUNT",
      "the context holds COUNT settings (default: as many as the Drv trees read, "
      "QDB_DRV_SETTING_COUNT); every --set index must be below it"}},
    {OptionGroup::Context, {"--no-settings", nullptr, "the context has no settings array at all"}},
    {OptionGroup::Context, {"--string", "N=TEXT", "context string N is TEXT; repeatable"}},
    {OptionGroup::Context, {"--null-string", "N", "context string N is a null pointer"}},
    {OptionGroup::Context,
     {"--strings", "COUNT",
      "the context holds COUNT strings (default: one past the highest --string index, or "
      "none); strings not given are null entries"}},
    {OptionGroup::Context,
     {"--printer", "NAME",
      "the printer by name; the library opens it for the one query. On Linux printers live in "
      "the folder named by QDB_SPOOL_DIR, one subfolder per printer, one file per printer-data "
      "value."}},
    {OptionGroup::Query,
     {"--buffer", "BYTES",
      "make one call with a buffer of BYTES bytes instead of the two-call convention (0 passes "
      "a buffer of size 0); a success that leaves the needed size alone (the Drv lists) is "
      "followed by a size call for the value's size"}},
    {OptionGroup::Query,
     {"--explain", nullptr,
      "show the walk: every node visited, the settings, strings and printer data read with "
      "their values, the case taken and the leaf found; for a walk without a leaf, where it "
      "stopped and why. Command sequences show the walk of every entry; item lists the walk of "
      "their own tree and of their default key; the print-mode record the selector that "
      "matches. A key the built-in database answers from its tables first shows the table "
      "row: each input's class and the answer of its cell. The walks shown are those the "
      "library runs on that database."}},
    {OptionGroup::General, {"--json", nullptr, "machine-readable output, one JSON object"}},
    {OptionGroup::General,
     {"--db", "DATABASE",
      "ask or browse another database than the built-in one (see COMPARING for what DATABASE "
      "may be); it is asked through the engine's family query on its image, the code behind "
      "the entry points"}},
    {OptionGroup::Tree,
     {"--dot", nullptr,
      "the tree as a Graphviz graph (dot -Tsvg): ranks run left to right and each entry of a "
      "command sequence is a cluster of its own"}},
    {OptionGroup::Tree,
     {"--depth", "N",
      "with --dot or --json: successors of nodes at depth N are left out (the node says how "
      "many)"}},
    {OptionGroup::Compare,
     {"--each-list", nullptr,
      "compare also under every item of the Drv lists that enumerate a setting (0x100D, "
      "0x100F, 0x1011, 0x1013, 0x1014, 0x1017, 0x104E): the base context with that setting "
      "replaced by the item, one at a time"}},
    {OptionGroup::Compare,
     {"--walk-all", nullptr, "walk also the keys whose trees are the same in both databases"}},
    {OptionGroup::Export,
     {"--output", "FILE", "write the exported file to FILE instead of standard output"}},
    {OptionGroup::Info, {"--help", nullptr, "this text, on standard output"}},
    {OptionGroup::Info, {"--version", nullptr, "the version of the tool"}},
};

} // namespace qdbq

#endif // QDBQ_OPTIONS_TABLE_H
