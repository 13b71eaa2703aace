#include "commands.h"
namespace qdbq {
std::string HelpText() {
    return "qdbq\n";
}
} // namespace qdbq
