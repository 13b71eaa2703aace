// growth.cpp - cost per key and table size of the shipped database against
// one with ten times the papers (bench/make_growth_database.py), both
// compiled from sources and asked through the engine's family query on the
// loaded image (the checked walker: answer tables serve only the built-in
// image, so a database compiled at run time has none to serve from).
//
//   qdb_growth SHIPPED_DIR GROWN_DIR COUNT
//
// Prints "size NAME image BYTES tables BYTES" per database; under callgrind
// (--collect-atstart=no) dumps COUNT two-call exchanges of each key under
// the A4 context as a profile part "g NAME KEY BYTES", and COUNT floor
// exchanges of the same answer as "f NAME KEY BYTES".
#include "answer_tables_build.h"
#include "bench_contexts.h"
#include "families.h"
#include "floor_answer.h"
#include "image_source.h"

#include <valgrind/callgrind.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kKeys[] = {0x1011, 0x1003, 0x1001, 0x1002, 0x1050, 0x500E, 0x1019};
constexpr uint32_t kMaxAnswer = 1u << 16;

extern "C" [[gnu::noinline]] QDB_RESULT qdb_growth_run(const DB_IMAGE *pImage, uint32_t key,
                                                       unsigned count, uint8_t *pBuf) {
    QDB_RESULT r = QDB_OK;
    for (unsigned i = 0; i < count; ++i) {
        uint32_t cb = 0;
        r = qdbq::QueryImage(*pImage, qdb::Family::Drv, key, &qdb::bench::kDriverA4Context, 0,
                             nullptr, &cb);
        if (r == QDB_MORE_DATA && cb <= kMaxAnswer)
            r = qdbq::QueryImage(*pImage, qdb::Family::Drv, key, &qdb::bench::kDriverA4Context, cb,
                                 pBuf, &cb);
        asm volatile("" ::: "memory");
    }
    return r;
}

extern "C" [[gnu::noinline]] void qdb_growth_floor(const QDB_PRECOMPUTED_ANSWER *pAnswer,
                                                   unsigned count, uint8_t *pBuf) {
    for (unsigned i = 0; i < count; ++i) {
        uint32_t cb = 0;
        if (QDB_CopyPrecomputedAnswer(pAnswer, 0, nullptr, &cb) == QDB_MORE_DATA)
            (void)QDB_CopyPrecomputedAnswer(pAnswer, cb, pBuf, &cb);
        asm volatile("" ::: "memory");
    }
}

uint64_t ImageBytes(const DB_IMAGE &im) {
    uint64_t total = 0;
    qdb::ForEachImageTable([&](auto table) {
        using T = typename decltype(table)::Element;
        if (im.*table.pointer != nullptr) total += uint64_t{im.*table.count} * sizeof(T);
    });
    return total;
}

template <typename T> uint64_t Bytes(const std::vector<T> &v) {
    return v.size() * sizeof(T);
}

int Measure(const char *pszName, const char *pszDir, unsigned count) {
    qdbq::LoadedImage loaded;
    std::string error;
    if (!qdbq::LoadImageSource(pszDir, loaded, error)) {
        (void)std::fprintf(stderr, "qdb_growth: %s: %s\n", pszDir, error.c_str());
        return 1;
    }
    const DB_IMAGE &image = qdbq::ImageOf(loaded);
    qdbc::BuiltAnswerTables t;
    if (!qdbc::BuildAnswerTables(image, t, error)) {
        (void)std::fprintf(stderr, "qdb_growth: %s: tables: %s\n", pszDir, error.c_str());
        return 1;
    }
    const uint64_t cbTables = Bytes(t.inputs) + Bytes(t.values) + Bytes(t.sets) + Bytes(t.keys) +
                              Bytes(t.cells) + Bytes(t.answers) + Bytes(t.classMap) +
                              Bytes(t.spans) + Bytes(t.slots);
    (void)std::printf("size\t%s\timage\t%llu\ttables\t%llu\n", pszName,
                      static_cast<unsigned long long>(ImageBytes(image)),
                      static_cast<unsigned long long>(cbTables));
    std::vector<uint8_t> answer(kMaxAnswer), buf(kMaxAnswer);
    for (const uint32_t key : kKeys) {
        uint32_t cb = 0;
        QDB_RESULT r = qdbq::QueryImage(image, qdb::Family::Drv, key, &qdb::bench::kDriverA4Context,
                                        0, nullptr, &cb);
        if (r != QDB_MORE_DATA || cb > kMaxAnswer) continue;
        r = qdbq::QueryImage(image, qdb::Family::Drv, key, &qdb::bench::kDriverA4Context, cb,
                             answer.data(), &cb);
        if (r != QDB_OK) continue;
        const QDB_PRECOMPUTED_ANSWER floor{QDB_OK, answer.data(), cb};
        qdb_growth_floor(&floor, 1, buf.data()); // binds the floor's function
        char label[64];
        (void)std::snprintf(label, sizeof label, "g %s 0x%04X %u", pszName, key, cb);
        CALLGRIND_ZERO_STATS;
        CALLGRIND_TOGGLE_COLLECT;
        (void)qdb_growth_run(&image, key, count, buf.data());
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(label);
        label[0] = 'f';
        CALLGRIND_ZERO_STATS;
        CALLGRIND_TOGGLE_COLLECT;
        qdb_growth_floor(&floor, count, buf.data());
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(label);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        (void)std::fprintf(stderr, "usage: qdb_growth SHIPPED_DIR GROWN_DIR COUNT\n");
        return 2;
    }
    const auto count = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
    return Measure("shipped", argv[1], count) | Measure("grown", argv[2], count);
}
