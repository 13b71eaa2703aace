// check_image.cpp - the image verifier's findings as diagnostics.
#include "qdbc.h"

#include "engine/image_verifier.h"

#include <string>
#include <vector>

namespace qdbc {
namespace {

constexpr size_t kMaxFindings = 50;

// A kind byte that FindKindInfo does not know still gets a name here, so a finding about a damaged
// node can be worded.
const char *KindName(uint8_t kind) {
    const qdb::KindInfo *info = qdb::FindKindInfo(kind);
    return info ? info->pszName : "invalid kind";
}

} // namespace

std::string FormatImageFinding(const DB_IMAGE &im, const qdb::ImageFinding &f) {
    const std::string text = qdb::kImageFaultText[static_cast<size_t>(f.fault)];
    std::string message;
    for (size_t i = 0; i < text.size(); ++i) {
        // A percent sign that ends the text has no letter after it and is copied as it stands.
        if (text[i] != '%' || i + 1 == text.size()) {
            message += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'a')
            message += std::to_string(f.a);
        else if (c == 'b')
            message += std::to_string(f.b);
        else if (c == 's')
            message += f.pszName != nullptr ? f.pszName : "";
    }
    // A finding about no node, or about an index past the table, gets no prefix; this test also
    // keeps the read of pNodes below in bounds.
    if (f.node == qdb::kNoFaultNode || im.pNodes == nullptr || f.node >= im.cNodes) return message;
    return "node " + std::to_string(f.node) + " (" + KindName(qdb::NodeKindOf(im.pNodes[f.node])) +
           "): " + message;
}

ImageCheck VerifyImageChecked(const DB_IMAGE &im) {
    ImageCheck check;
    std::vector<qdb::VerifyNode> nodes(im.pNodes != nullptr ? im.cNodes : 0);
    check.verdict = qdb::VerifyImage(im, nodes.data(), [&](const qdb::ImageFinding &f) {
        const int line = f.node == qdb::kNoFaultNode ? 0 : static_cast<int>(f.node) + 1;
        check.findings.push_back({"", line, FormatImageFinding(im, f)});
        return check.findings.size() < kMaxFindings;
    });
    return check;
}

std::vector<Diagnostic> CheckImage(const DB_IMAGE &im) {
    return VerifyImageChecked(im).findings;
}

} // namespace qdbc
