// posix_local_time.h - the clock of the Linux stand-in: a point in time as
// the local SYSTEMTIME that GetLocalTime gives on Windows.
#ifndef QDB_PLATFORM_POSIX_LOCAL_TIME_H
#define QDB_PLATFORM_POSIX_LOCAL_TIME_H

#include "platform/platform.h"

#include <ctime>

namespace qdb::posix {

// The local time of `seconds` since the epoch (and `milliseconds`). When
// the conversion fails (a time whose year does not fit), *pTime is all
// zero, as after a failed clock read: month 0 is no date, and the clock
// text refuses it.
bool ConvertLocalTime(time_t seconds, unsigned milliseconds, SYSTEMTIME *pTime);

// The current local time; all zero when the clock cannot be read or the
// time not converted.
void ReadLocalClock(SYSTEMTIME *pTime);

} // namespace qdb::posix

#endif // QDB_PLATFORM_POSIX_LOCAL_TIME_H
