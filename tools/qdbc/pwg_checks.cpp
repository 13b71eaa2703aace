// pwg_checks.cpp - the declared PWG media names against the printing
// system's own PWG table (libcups, where the build found it): the name's size
// is the size the paper's branch of the paper tree stores under key 0x1003,
// to the hundredth of a millimetre. The names' spelling is checked without
// libcups (IsPwgMediaName).
#include "source_form.h"

#include <algorithm>
#include <map>
#include <vector>

#ifdef QDB_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace qdbc {
namespace {

constexpr uint16_t kPaperSizeKey = 0x1003;
constexpr uint32_t kPaperCodeSetting = 28;

// The size leaf a `when CODE` branch holds before any further condition.
const Node *UnconditionalSizeLeaf(const Node &branch) {
    for (const Node &c : branch.children) {
        if (c.form == Form::Leaf && c.hasKey && c.key == kPaperSizeKey && c.ints.size() == 2)
            return &c;
    }
    return nullptr;
}

void CollectSizes(const Node &n, std::map<int64_t, const Node *> &out) {
    if (n.form == Form::If && n.kind == qdb::NODE_IF_SETTING && n.hi == kPaperCodeSetting) {
        for (const Node &when : n.children) {
            if (when.form != Form::When) continue;
            if (const Node *leaf = UnconditionalSizeLeaf(when)) out.emplace(when.hi, leaf);
        }
    }
    ForEachChild(n, [&](const Node &c) { CollectSizes(c, out); });
}

} // namespace

bool PwgChecksUseLibcups() {
#ifdef QDB_HAVE_CUPS
    return true;
#else
    return false;
#endif
}

void CheckPaperNamesAgainstPwg(const Program &prog, std::vector<Diagnostic> &errors,
                               std::vector<Diagnostic> &notes) {
    std::map<int64_t, const Node *> sizes;
    for (const KeyStmt &k : prog.keys)
        CollectSizes(k.root, sizes);
    for (const NodeStmt &n : prog.nodes)
        CollectSizes(n.node, sizes);
    if (sizes.empty()) return; // sources without a paper tree name no sizes to check
    for (const PaperDeclStmt &d : prog.paperDecls) {
        const std::string &where = prog.files[d.file];
        const auto it = sizes.find(d.decl.code);
        if (it == sizes.end()) {
            errors.push_back({where, d.line,
                              "paper " + std::to_string(d.decl.code) +
                                  " has a name but the paper tree stores no size for it "
                                  "(key 0x1003 under setting 28)"});
            continue;
        }
        const int64_t width = it->second->ints[0];
        const int64_t length = it->second->ints[1];
#ifdef QDB_HAVE_CUPS
        const pwg_media_t *byName = pwgMediaForPWG(d.decl.pwg.c_str());
        if (byName == nullptr) {
            errors.push_back({where, d.line, "libcups reads no size from '" + d.decl.pwg + "'"});
            continue;
        }
        if (byName->width != width || byName->length != length) {
            errors.push_back({where, d.line,
                              "'" + d.decl.pwg + "' is " + std::to_string(byName->width) + " x " +
                                  std::to_string(byName->length) +
                                  " (1/100 mm) by libcups, but the paper tree stores " +
                                  std::to_string(width) + " x " + std::to_string(length)});
            continue;
        }
        const pwg_media_t *bySize =
            pwgMediaForSize(static_cast<int>(width), static_cast<int>(length));
        if (bySize != nullptr && d.decl.pwg != bySize->pwg)
            notes.push_back({where, d.line,
                             "libcups names the size of '" + d.decl.pwg + "' '" + bySize->pwg + "'",
                             0, Severity::Note});
#else
        (void)width;
        (void)length;
        (void)notes;
#endif
    }
}

} // namespace qdbc
