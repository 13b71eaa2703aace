# What every manual page is written with: the pages' date (the day of the
# configure, or of SOURCE_DATE_EPOCH when it is set, for reproducible
# builds) and the roff text functions the page writers share.
string(TIMESTAMP QDB_MANUAL_DATE "%Y-%m-%d" UTC)
set(QDB_ROFF_TEXT ${CMAKE_CURRENT_LIST_DIR}/roff_text.awk)
