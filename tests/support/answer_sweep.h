// answer_sweep.h - the differential answer check. Every key 0x0000 to
// 0x6FFF (and a few wider key words) is asked through each of the six entry
// points under a fixed, generated list of contexts, each time with a call
// without the needed-size word, a size call, a filling call and a call one
// byte short. Result codes, needed sizes and every byte of the buffer and of
// a guard behind it are reduced to digests, and the digests to a listing
// that can be compared with the listing an earlier build wrote.
//
// Listing lines: `ENTRY FIRST-LAST FULL SAMPLE`. Keys of one entry point in
// a row whose answers are alike under every context share a line; FULL is
// the digest of one of them under every context, SAMPLE the digest of the
// line's first and last key under the sample contexts (those that open no
// printer, so that the quick check runs anywhere, Windows included).
#ifndef QDB_TESTS_ANSWER_SWEEP_H
#define QDB_TESTS_ANSWER_SWEEP_H

#include <cstdint>
#include <string>
#include <vector>

namespace qdb::test::sweep {

// The whole listing: every context, every key. Needs a printer store of its
// own (made and removed here) on the scripted platform.
[[nodiscard]] std::string WriteListing();

// Compares a listing with this build's answers. With `sample`, only each
// line's SAMPLE digest is recomputed (the quick check); otherwise the whole
// listing is written again and compared line by line. Returns one text per
// line that differs; empty when every answer is the same.
[[nodiscard]] std::vector<std::string> CompareListing(const std::string &reference, bool sample);

// Every answer of one key of one entry point, one readable line per
// context, for finding what differs between two builds (diff two outputs).
[[nodiscard]] std::string ShowKey(const std::string &entry, uint32_t key);

// The number of contexts in the list and in the sample.
[[nodiscard]] size_t ContextCount();
[[nodiscard]] size_t SampleContextCount();

} // namespace qdb::test::sweep

#endif // QDB_TESTS_ANSWER_SWEEP_H
