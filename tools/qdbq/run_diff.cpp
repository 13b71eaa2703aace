#include "commands.h"
namespace qdbq {
int RunDiff(std::span<const std::string_view>) {
    return 0;
}
} // namespace qdbq
