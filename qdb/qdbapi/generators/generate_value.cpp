// generate_value.cpp - dispatch of generated values. No generator is built
// in yet: every subtype answers that it has no value.
#include "generators/generators.h"

namespace qdb {

QDB_RESULT GenerateValue(uint16_t /*subtype*/, const QDB_CONTEXT * /*ctx*/, uint32_t /*cbBuf*/,
                         void * /*pBuf*/, uint32_t * /*pcbNeeded*/) {
    return QDB_NOT_FOUND;
}

} // namespace qdb
