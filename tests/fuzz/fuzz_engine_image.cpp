// Fuzz target: the engine on arbitrary images built from fuzzer bytes: nodes
// of any kind and field, pools of any size (each may be absent), a key
// table of any keys. References point only forward, so the graph is acyclic
// by construction (cycles are a separate, tested failure). The engine must
// never read outside a table or pool and answers only its result codes.
#include "engine/engine.h"
#include "fuzz_input.h"
#include "image_builder.h"
#include "scripted_platform.h"

#include <cstdlib>

namespace {

using qdb::fuzz::Input;

// A node whose references all lie beyond its own index (or anywhere, for
// string descriptors, which are never walked).
DB_NODE ForwardNode(Input &in, uint32_t self, uint32_t count) {
    const uint8_t kind = in.Byte() % 24;    // includes invalid kinds 0, 22, 23
    const uint32_t span = count + 2 - self; // may reach one or two past the table
    const uint32_t arg = self + 1 + in.Below(span);
    const uint32_t hi = in.Flag() ? in.Below(16) : in.U16();
    const uint32_t lo = in.Below(6);
    switch (kind) {
    case qdb::LEAF_BYTES:
    case qdb::LEAF_INT32:
    case qdb::LEAF_INT8:
    case qdb::LEAF_INT16:
    case qdb::LEAF_UINT8:
    case qdb::LEAF_UINT16:
    case qdb::LEAF_WIDE_TEXT:
        return qdb::MakeNode(kind, in.Below(40), in.Flag() ? 0x0008 : in.Below(4), in.Below(40));
    case qdb::LEAF_GENERATED: return qdb::MakeNode(kind, 0, in.Below(4), in.Below(9));
    case qdb::NODE_CASE_EQUAL:
    case qdb::NODE_CASE_DEFAULT: return qdb::MakeNodeData(kind, arg, in.Below(4));
    case qdb::NODE_CASE_STRING: return qdb::MakeNodeData(kind, arg, in.Below(count + 2));
    case qdb::NODE_CASE_RANGE: return qdb::MakeNodeData(kind, arg, in.Below(12));
    case qdb::NODE_MASK: return qdb::MakeNodeData(kind, arg, in.U32());
    case qdb::NODE_SWITCH_COUNTRY:
        return qdb::MakeNode(kind, arg, in.Flag() ? qdb::kCountrySelector : hi, lo);
    default: return qdb::MakeNode(kind, arg, hi, lo);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in{data, size};
    qdb::test::ResetPlatform();
    qdb::test::SetLocaleCountry(in.Flag() ? "49" : nullptr);
    qdb::test::ImageBuilder b;
    const uint32_t count = 1 + in.Below(48);
    for (uint32_t i = 0; i < count; ++i)
        b.Add(ForwardNode(in, i, count));
    for (uint32_t i = in.Below(40); i > 0; --i)
        b.bytes.push_back(in.Byte());
    for (uint32_t i = in.Below(20); i > 0; --i)
        b.shorts.push_back(in.U16());
    for (uint32_t i = in.Below(12); i > 0; --i)
        b.ints.push_back(static_cast<int32_t>(in.U32()));
    for (uint32_t i = in.Below(24); i > 0; --i)
        b.strings.push_back(static_cast<char>('A' + in.Below(3)));
    for (uint32_t i = in.Below(6); i > 0; --i)
        b.Key(static_cast<uint16_t>(in.Flag() ? 0x0008 : in.Below(4)), in.Below(count + 1));
    DB_IMAGE image = b.Image();
    // An ascending table is searched by halving, as the built-in image is.
    image.fKeysAscending = qdb::KeysStrictlyAscending(image.pKeys, image.cKeys);

    std::vector<int32_t> values(in.Below(20));
    for (int32_t &v : values)
        v = static_cast<int32_t>(in.Flag() ? in.Below(4) : in.U32());
    const char *const words[] = {"A", "AB", "", nullptr, "BA"};
    std::vector<const char *> strings(in.Below(5));
    for (const char *&s : strings)
        s = words[in.Below(5)];
    QDB_CONTEXT ctx{};
    ctx.cValues = static_cast<DWORD>(values.size());
    ctx.pValues = values.empty() ? nullptr : values.data();
    ctx.cStrings = static_cast<DWORD>(strings.size());
    ctx.ppStrings = strings.empty() ? nullptr : strings.data();

    DB_NODE leaf{};
    const uint32_t key = in.Below(4);
    QDB_RESULT r = in.Flag() ? qdb::LookupKey(image, key, &ctx, &leaf)
                             : qdb::EvaluateNode(image, key, &ctx, b.nodes[in.Below(count)], &leaf);
    if (r < QDB_NO_CONTEXT || r > QDB_NO_KEY) std::abort();
    if (r == QDB_OK) {
        std::vector<uint8_t> buf(in.Below(300));
        uint32_t cb = 0;
        r = qdb::FetchLeafValue(image, &ctx, static_cast<uint32_t>(buf.size()),
                                in.Flag() ? buf.data() : nullptr, &cb, leaf);
        if (r < QDB_NO_CONTEXT || r > QDB_NO_KEY) std::abort();
    }
    if (qdb::test::LiveBlocks() != 0) std::abort();
    return 0;
}
