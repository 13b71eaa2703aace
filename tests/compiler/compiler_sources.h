// compiler_sources.h - sources for the compiler tests.
#ifndef QDB_TESTS_COMPILER_SOURCES_H
#define QDB_TESTS_COMPILER_SOURCES_H

namespace qdb::test {

// Every construct of the source language at least once.
inline constexpr const char kEveryConstruct[] = R"(# every construct
let ecp = [ "SelectParallel=ECP" ]
let head = [ x"1B 28 6C" le16(2) 0x34 ]
node names = switch string 0 {
    case "SSR": wtext 0x0012 "VekSLM_SSR"
    case "SFA", "XYZ": wtext 0x0012 "VekSLM_SFA"
    case "": wtext 0x0012 "empty"
    default: @nothing
}
node nothing = { }
key 0x0012 "names by code" = @names
key 0x0008 = switch setting 0 {
    case 201: wtext "VekSLM_SSR"
    case 1..5: wtext "range"
    case -1, 0xFFFFFFFE: bytes [ ]
    default: @leafy
}
node leafy = int8 0x0008 [1]
key 0x6012 = switch setting 12 { case 1..2147483647: @one  case -2147483648..-1: @one }
node one = int8 0x6012 [1]
key 0x5008, 0x5009, 0x500A "fragments" = {
    @gate
    bytes 0x5008 [ esc('b', 0x01) ]
    int8 (0x5009, 0x500A) [3, 4]
    @port
}
node gate = switch setting 79 & 0x800000 { case 0x800000: generated 0x5008 option_command }
node port = switch printerdata 2 {
    case 0: bytes 0x5008 [ control("ControlMode=Common", "SelectParallel=Nibble") control_trailer() ]
    default: bytes 0x5008 [ control("ControlMode=Common", ecp) control_trailer() ]
}
key 0x1007, 0x103A = if setting 4 {
    when 1 {
        int8 0x103A [1]
        switch setting 9 { case 0: int8 0x1007 [24]  case 1: int8 0x1007 [8] }
    }
    uint8 0x103A [255]
    when 2 { int16 0x1007 [-1] }
    when 3 { uint16 0x1007 [65535] }
    when 5 { int32 0x1007 [-2147483648] }
}
key 0x1050 = switch country { case 49: uint16 [1, 2] default: int16 [1, 2] }
key 0x1032 = generated printable_area_paper
key 0x1039, 0x103D = uint8 (0x1039, 0x103D) [130]
sequence 0x1018 { generated clock_text @port @gate }
sequence 0x1019 { bytes [ head ] bytes [ patch(head, 5: 0x35) ] { int8 [7] } }
itemmap setting 28 { 11: 15762, 9: 15760 }
itemmap setting 4 { 1: 15002 }
mode_records A { [ le16(130) zeros(46) ] [ be32(1) "vqt_4700.tbl" zeros(32) ] }
mode_records B { [ zeros(40) ] }
mode_records C { [ zeros(36) ] }
mode_records D { [ zeros(48) ] }
mode_selectors {
  1, 0, 1, 2, 1, 0 -> 0, 0, 0, 0
  1, 0, 1, 3, 1, 0 -> 1, 0, 0, 0
}
)";

} // namespace qdb::test

#endif // QDB_TESTS_COMPILER_SOURCES_H
