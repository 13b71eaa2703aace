// qdb_diffcheck - the differential answer check as a program (see
// tests/support/answer_sweep.h).
//
//   qdb_diffcheck write                      the listing of this build, to stdout
//   qdb_diffcheck check LISTING [--sample]   compare with a listing; exit 1 on any difference
//   qdb_diffcheck show ENTRY KEY             every answer of one key, one line per context
#include "answer_sweep.h"
#include "scripted_platform.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

int Usage() {
    std::cerr << "usage: qdb_diffcheck write\n"
                 "       qdb_diffcheck check LISTING [--sample]\n"
                 "       qdb_diffcheck show ENTRY KEY   (ENTRY: root drv lm mnt pa sm)\n";
    return 2;
}

int Check(const char *path, bool sample) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "qdb_diffcheck: cannot read " << path << "\n";
        return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const auto differences = qdb::test::sweep::CompareListing(text.str(), sample);
    for (const std::string &d : differences)
        std::cout << d << "\n";
    std::cout << (differences.empty() ? "same answers" : "ANSWERS DIFFER") << " ("
              << (sample ? qdb::test::sweep::SampleContextCount()
                         : qdb::test::sweep::ContextCount())
              << " contexts, " << (sample ? "sample" : "every key") << ")\n";
    return differences.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    qdb::test::ResetPlatform();
    const std::string command = argc > 1 ? argv[1] : "";
    int status = 2;
    if (command == "write" && argc == 2) {
        std::cout << qdb::test::sweep::WriteListing();
        status = 0;
    } else if (command == "check" &&
               (argc == 3 || (argc == 4 && std::string(argv[3]) == "--sample"))) {
        status = Check(argv[2], argc == 4);
    } else if (command == "show" && argc == 4) {
        std::cout << qdb::test::sweep::ShowKey(
            argv[2], static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0)));
        status = 0;
    } else {
        return Usage();
    }
    qdb::test::ResetPlatform();
    return status;
}
