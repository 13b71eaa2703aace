// scripted_state.h - the part of the scripted platform that the Linux and
// the Windows variants share: the script itself and the counting, failing and
// fixed answers that both put in front of their own way of doing the call.
// Only the platform files of the test support include it.
#ifndef QDB_TESTS_SCRIPTED_STATE_H
#define QDB_TESTS_SCRIPTED_STATE_H

#include "platform/platform.h"

#include <string>

namespace qdb::test::scripted {

// Counts an allocation; false when it is the one scripted to fail.
[[nodiscard]] bool AdmitAllocation();
void NoteBlockAllocated();
void NoteBlockFreed();

// Counts a clock read; true with the fixed time when one is set.
[[nodiscard]] bool ReadFixedClock(SYSTEMTIME *pTime);

// The scripted GetLocaleInfoA: the country text, for LOCALE_ICOUNTRY of
// LOCALE_USER_DEFAULT only.
[[nodiscard]] int ReadScriptedLocale(LCID locale, LCTYPE lcType, LPSTR pData, int cchData);

// The store that printers are opened from; empty when none is set.
[[nodiscard]] std::string SpoolDirectory();
void NoteOpen();
void NoteClose();
// Counts a printer-data read; the scripted failure code, or 0.
[[nodiscard]] DWORD NotePrinterDataRead();

} // namespace qdb::test::scripted

#endif // QDB_TESTS_SCRIPTED_STATE_H
