// bash_completion.cpp - writes the bash completion of qdbc and qdbq from
// the tools' option tables and the schema's names (families, keys,
// settings), so that the completion offers what the tools take.
//   qdb_bash_completion OUT_DIR      writes OUT_DIR/qdbc and OUT_DIR/qdbq
#include "qdbc/options_table.h"
#include "qdbq/options_table.h"

#include "families.h"
#include "key_descriptions.h"
#include "qdbc.h"

#include <cstdio>
#include <string>

namespace {

// Shifts only the ASCII letters, so digits and underscores pass through and the result doesn't
// depend on the locale: "paper_size" becomes "PAPER_SIZE".
std::string Upper(std::string s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Option names; with `valued`, only those that take a value, as a case
// pattern ("--cpp|--image").
template <typename Table, typename InfoOf>
std::string OptionWords(const Table &table, InfoOf infoOf, bool valued, const char *separator) {
    std::string out;
    for (const auto &o : table) {
        const qdb_tools::OptionInfo &s = infoOf(o);
        // A null pszValue marks an option that takes no value. Such an option must stay out of the
        // case pattern, or the script would treat the word after it as its value.
        if (valued && s.pszValue == nullptr) continue;
        out += (out.empty() ? "" : separator) + std::string(s.pszName);
    }
    return out;
}

// Splices the option table in twice: joined with "|" as the case pattern of options that take a
// value, and joined with spaces as the word list for compgen. The table must hold at least one
// option with a value, since bash rejects a case arm with an empty pattern.
std::string QdbcScript() {
    // The explicit return type keeps the reference; with plain deduction the lambda would return a
    // copy of each OptionInfo.
    auto infoOf = [](const qdb_tools::OptionInfo &s) -> const qdb_tools::OptionInfo & { return s; };
    // The test on the previous word comes first, so after an option with a value files are offered
    // even if the current word starts with "-".
    return "# bash completion of qdbc (generated from its option table)\n"
           "_qdbc() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    compopt -o filenames 2>/dev/null\n"
           "    case $prev in\n"
           "    " +
           OptionWords(qdbc::kOptions, infoOf, true, "|") +
           ")\n"
           "        COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"" +
           OptionWords(qdbc::kOptions, infoOf, false, " ") +
           "\" -- \"$cur\")); return\n"
           "    fi\n"
           "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "}\n"
           "complete -F _qdbc qdbc\n";
}

// "drv" for the family of a key, as the query names it.
std::string FamilyNameOf(uint16_t key) {
    const qdbq::FamilyInfo *info = qdbq::FindFamilyOfKey(key);
    // A key outside the families gives an empty name, which equals no named family, so NameLists
    // leaves that key out.
    return info != nullptr ? info->pszName : "";
}

// _qdbq_keys_drv="paper_size ... QDB_KEY_DRV_PAPER_SIZE ..." per family, and
// _qdbq_settings_drv="paper_code ..." per settings family.
std::string NameLists() {
    // The text built here is bash source. Family names become parts of variable names, which the
    // script reads through ${!var}, so they must be valid in an identifier. The name lists stand
    // in double quotes, so they must hold no quote, dollar sign or backquote.
    std::string out;
    for (const qdbq::FamilyInfo &f : qdbq::kFamilies) {
        std::string lower, upper;
        for (const qdb::KeyName &k : qdb::BuiltinKeyNames()) {
            // FamilyNameOf returns a std::string, so this compares the text and not the pointers.
            if (FamilyNameOf(k.key) != f.pszName) continue;
            lower += (lower.empty() ? "" : " ") + std::string(k.name);
            upper += " QDB_KEY_" + Upper(k.name);
        }
        out += "_qdbq_keys_" + std::string(f.pszName) + "=\"" + lower + "\"\n";
        // Each constant was added with a space before it, and substr(1) drops the first one. A
        // family without keys leaves upper empty, where substr(1) would throw std::out_of_range,
        // hence the 0.
        out += "_qdbq_constants_" + std::string(f.pszName) + "=\"" +
               upper.substr(upper.empty() ? 0 : 1) + "\"\n";
    }
    std::string all;
    for (const char *family : qdbc::kSettingFamilies) {
        std::string names;
        for (const qdb::SettingName &s : qdb::BuiltinSettingNames()) {
            if (std::string(s.family) == family)
                names += (names.empty() ? "" : " ") + std::string(s.name);
        }
        out += "_qdbq_settings_" + std::string(family) + "=\"" + names + "\"\n";
        // The joined list serves --set while no family has been typed yet.
        all += (all.empty() ? "" : " ") + names;
    }
    out += "_qdbq_settings_all=\"" + all + "\"\n";
    std::string families;
    for (const qdbq::FamilyInfo &f : qdbq::kFamilies)
        families += (families.empty() ? "" : " ") + std::string(f.pszName);
    // The script uses this list both to offer the first word and to recognise a typed family, by
    // searching for the name with a space on each side.
    out += "_qdbq_families=\"" + families + "\"\n";
    std::string commands;
    for (const char *c : qdbq::kCommands)
        commands += (commands.empty() ? "" : " ") + std::string(c);
    out += "_qdbq_commands=\"" + commands + "\"\n";
    std::string formats;
    for (const char *f : qdbq::kExportFormats)
        formats += (formats.empty() ? "" : " ") + std::string(f);
    out += "_qdbq_export_formats=\"" + formats + "\"\n";
    return out;
}

std::string QdbqScript() {
    auto infoOf = [](const qdbq::QdbqOption &o) -> const qdb_tools::OptionInfo & { return o.info; };
    // Goes into the script twice. In the word loop it makes the option's value be skipped, so that
    // "--opt x export" counts one word, "export". In the case on the previous word it follows the
    // arms for --db, --output and --set; bash takes the first arm that matches, so only the
    // remaining options with a value reach it, and they offer nothing.
    const std::string valued = OptionWords(qdbq::kOptions, infoOf, true, "|");
    // The raw strings need the sh delimiter because the script itself contains a parenthesis
    // followed by a quote, which would end a plain raw string early.
    return "# bash completion of qdbq (generated from its option table and the schema's names)\n" +
           NameLists() +
           R"sh(
# The key names of a family (the constants when the word starts so).
_qdbq_key_words() {
    local family=$1 cur=$2 var
    if [[ $cur == [Qq]* ]]; then var=_qdbq_constants_$family; else var=_qdbq_keys_$family; fi
    if [[ -z $family ]]; then
        local f all=""
        for f in $_qdbq_families; do
            if [[ $cur == [Qq]* ]]; then var=_qdbq_constants_$f; else var=_qdbq_keys_$f; fi
            all+=" ${!var}"
        done
        echo "$all"
    else
        echo "${!var}"
    fi
}

_qdbq() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    # --opt=value is split at '=' by bash: the option is two words back.
    if [[ $prev == "=" && $COMP_CWORD -ge 2 ]]; then prev=${COMP_WORDS[COMP_CWORD-2]}; fi
    if [[ $cur == "=" ]]; then cur=""; fi
    # The words of the command so far, without options and their values.
    local words=() i w
    for ((i = 1; i < COMP_CWORD; i++)); do
        w=${COMP_WORDS[i]}
        case $w in
        )sh" +
           valued +
           R"sh() ((i++)); [[ ${COMP_WORDS[i]} == "=" ]] && ((i++)); [[ ${COMP_WORDS[i+1]} == "=" ]] && ((i += 2)) ;;
        -*|=) ;;
        *) words+=("$w") ;;
        esac
    done
    local family=""
    if [[ " $_qdbq_families " == *" ${words[0],,} "* ]]; then family=${words[0],,}; fi
    case $prev in
    --db|--output)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur") $(compgen -W builtin -- "$cur")); return ;;
    --set)
        local setting_family=$family
        [[ $family == internal ]] && setting_family=drv
        local var=_qdbq_settings_$setting_family names
        if [[ -n $setting_family ]]; then names=${!var}; else names=$_qdbq_settings_all; fi
        compopt -o nospace 2>/dev/null
        COMPREPLY=($(compgen -W "$names" -S = -- "$cur")); return ;;
    )sh" + valued +
           R"sh()
        return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W ")sh" +
           OptionWords(qdbq::kOptions, infoOf, false, " ") + R"sh(" -- "$cur")); return
    fi
    case ${#words[@]} in
    0) COMPREPLY=($(compgen -W "$_qdbq_commands $_qdbq_families" -- "$cur")) ;;
    *)
        case ${words[0]} in
        keys) ;;
        export)
            if [[ ${#words[@]} -eq 1 ]]; then
                COMPREPLY=($(compgen -W "$_qdbq_export_formats" -- "$cur"))
            else
                compopt -o filenames 2>/dev/null
                COMPREPLY=($(compgen -f -- "$cur") $(compgen -W builtin -- "$cur"))
            fi ;;
        settings) [[ ${#words[@]} -eq 1 ]] && COMPREPLY=($(compgen -W "$_qdbq_families" -- "$cur")) ;;
        tree) [[ ${#words[@]} -eq 1 ]] && COMPREPLY=($(compgen -W "$(_qdbq_key_words "" "$cur")" -- "$cur")) ;;
        diff|coverage)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur") $(compgen -W builtin -- "$cur")) ;;
        *)
            [[ ${#words[@]} -eq 1 && -n $family ]] &&
                COMPREPLY=($(compgen -W "$(_qdbq_key_words "$family" "$cur")" -- "$cur")) ;;
        esac ;;
    esac
}
complete -F _qdbq qdbq
)sh";
}

bool WriteFile(const std::string &path, const std::string &text) {
    // Binary mode keeps the line ends as "\n" on Windows too, where text mode would add carriage
    // returns that bash takes as part of the commands.
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // as well, since buffered bytes may reach the disk only here. On failure a partial file can
    // remain.
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        (void)std::fputs("usage: qdb_bash_completion OUT_DIR\n", stderr);
        return qdb_tools::kExitBadInput;
    }
    const std::string dir = argv[1];
    // OUT_DIR must exist, as fopen creates no directories. If qdbc fails, qdbq isn't tried; if
    // only qdbq fails, the new qdbc stays in place.
    if (!WriteFile(dir + "/qdbc", QdbcScript()) || !WriteFile(dir + "/qdbq", QdbqScript())) {
        qdb_tools::ReportLine(qdb_tools::FormatTool(
            "qdb_bash_completion", qdb_tools::Severity::Error, "cannot write into " + dir));
        return qdb_tools::kExitWriteFailed;
    }
    return qdb_tools::kExitOk;
}
