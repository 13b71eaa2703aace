#include "commands.h"
namespace qdbq {
int RunKeys(std::span<const std::string_view>) {
    return 0;
}
int RunTree(std::span<const std::string_view>) {
    return 0;
}
} // namespace qdbq
