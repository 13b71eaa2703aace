// bench_queries.cpp - the representative queries.
#include "bench_queries.h"

namespace qdb::bench {
namespace {

// Targets in instructions against the floor's exchange: plain lookups, and
// the compound answers (item lists, command sequences, the print-mode record).
constexpr double kPlainTarget = 6.0;
constexpr double kCompoundTarget = 10.0;

// Each expected result is that of the whole exchange, so answered rows say QDB_OK although their
// size call returns QDB_MORE_DATA. The "miss" and "absent" rows end at the size call, hence size
// 0. List sizes are written as items times bytes per item: 19 * 20 gives 380 bytes for drv-1011. A
// row whose answer outgrows kMaxAnswerBytes would come back from AskTwoCall as QDB_ERROR in the
// benchmarks that use buffers of that size.
constexpr BenchQuery kQueries[] = {
    {"root-0002", "Root 0x0002, version text", QDB_AccessRootDataBase, 0x0002, &kEmptyContext,
     QDB_OK, 10, QueryShape::Plain, kPlainTarget},
    {"root-0008", "Root 0x0008, value name of item 154", QDB_AccessRootDataBase, 0x0008,
     &kValueNameContext, QDB_OK, 42, QueryShape::Plain, kPlainTarget},
    {"drv-1003", "Drv 0x1003, paper size of A4", QDB_AccessDrvDataBase, 0x1003, &kDriverA4Context,
     QDB_OK, 8, QueryShape::Plain, kPlainTarget},
    {"drv-1008", "Drv 0x1008, resolution of the print mode", QDB_AccessDrvDataBase, 0x1008,
     &kDriverA4Context, QDB_OK, 8, QueryShape::Plain, kPlainTarget},
    {"sm-6001", "SM 0x6001, status record of status 27", QDB_AccessSMDataBase, 0x6001,
     &kStatusContext, QDB_OK, 24, QueryShape::Plain, kPlainTarget},
    {"miss", "Drv 0x1050 for A4 without borderless printing", QDB_AccessDrvDataBase, 0x1050,
     &kDriverA4Context, QDB_NOT_FOUND, 0, QueryShape::Plain, kPlainTarget},
    {"absent", "Root 0x0001, not in the key table", QDB_AccessRootDataBase, 0x0001, &kEmptyContext,
     QDB_NO_KEY, 0, QueryShape::Plain, kPlainTarget},
    {"drv-1016", "Drv 0x1016, level list with attributes", QDB_AccessDrvDataBase, 0x1016,
     &kDriverA4Context, QDB_OK, 4 * 20, QueryShape::Compound, kCompoundTarget},
    {"drv-1011", "Drv 0x1011, paper list with membership", QDB_AccessDrvDataBase, 0x1011,
     &kDriverA4Context, QDB_OK, 19 * 20, QueryShape::Compound, kCompoundTarget},
    {"drv-101e", "Drv 0x101E, print-mode record", QDB_AccessDrvDataBase, 0x101E, &kDriverA4Context,
     QDB_OK, 192, QueryShape::Compound, kCompoundTarget},
    {"drv-1019", "Drv 0x1019, page-start sequence for A4", QDB_AccessDrvDataBase, 0x1019,
     &kDriverA4Context, QDB_OK, 116, QueryShape::Compound, kCompoundTarget},
    {"drv-101b", "Drv 0x101B, printer reset sequence", QDB_AccessDrvDataBase, 0x101B,
     &kDriverA4Context, QDB_OK, 2, QueryShape::Compound, kCompoundTarget},
};

} // namespace

// The span views an array of static storage duration, so callers may keep element addresses for
// the whole run, as RegisterBenchmarks does with &q.
std::span<const BenchQuery> RepresentativeQueries() {
    return kQueries;
}

// Scans the table in order, so names must be unique: a second row with the same name would never
// be found.
const BenchQuery *FindQuery(std::string_view name) {
    for (const BenchQuery &q : kQueries) {
        // Compares characters, not pointers, and case counts: "drv-101e" matches, "drv-101E" does
        // not.
        if (name == q.pszName) return &q;
    }
    // An unknown or empty name ends here, so test the result before using it.
    return nullptr;
}

} // namespace qdb::bench
