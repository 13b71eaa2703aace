// The exported functions as a caller outside the library sees them: linked
// through the import library with the public header's declarations, and, on
// 32-bit, removing their own five arguments from the stack (stdcall).
#include "qdbapi.h"
#include "query_helpers.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <vector>

namespace {

using qdb::test::AccessFn;

struct ExportedFunction {
    const char *name;
    AccessFn linked; // resolved through the import library
};

const ExportedFunction kExported[] = {
    {"QDB_AccessRootDataBase", QDB_AccessRootDataBase},
    {"QDB_AccessDrvDataBase", QDB_AccessDrvDataBase},
    {"QDB_AccessLMDataBase", QDB_AccessLMDataBase},
    {"QDB_AccessMntDataBase", QDB_AccessMntDataBase},
    {"QDB_AccessPADataBase", QDB_AccessPADataBase},
    {"QDB_AccessSMDataBase", QDB_AccessSMDataBase},
};

AccessFn LookUpExport(const char *name) {
    return reinterpret_cast<AccessFn>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"qdbapi.dll"), name)));
}

// The import library binds the decorated stdcall symbols to the same code as
// the export table: both answer alike, also for a real key.
TEST(ImportLibrary, LinksEveryFunctionToItsExport) {
    for (const ExportedFunction &fn : kExported) {
        SCOPED_TRACE(fn.name);
        const AccessFn exported = LookUpExport(fn.name);
        ASSERT_NE(exported, nullptr);
        QDB_SIZE_ARG cb = 77;
        EXPECT_EQ(fn.linked(0x0002, nullptr, 0, nullptr, &cb), QDB_NO_CONTEXT);
        EXPECT_EQ(exported(0x0002, nullptr, 0, nullptr, &cb), QDB_NO_CONTEXT);
        EXPECT_EQ(cb, 77u);
    }
    qdb::test::Ctx ctx;
    const qdb::test::Answer linked = qdb::test::Query(QDB_AccessRootDataBase, 0x0002, ctx.ctx());
    const qdb::test::Answer exported =
        qdb::test::Query(LookUpExport("QDB_AccessRootDataBase"), 0x0002, ctx.ctx());
    EXPECT_EQ(linked.result, QDB_OK);
    EXPECT_EQ(linked.Text(), std::u16string(u"1.50", 5));
    EXPECT_EQ(exported.result, linked.result);
    EXPECT_EQ(exported.bytes, linked.bytes);
}

#if defined(__i386__)

struct StackedCall {
    QDB_RESULT result;
    uint32_t espBefore; // stack pointer before the arguments are pushed
    uint32_t espAfter;  // stack pointer right after the call returns
};

// Pushes the five arguments and calls fn in one asm block, so that nothing
// the compiler emits between the pushes and the return can hide how much of
// the stack the callee released. The stack pointer is restored afterwards,
// so a wrong convention fails the test instead of corrupting the frame.
StackedCall CallOnStack(AccessFn fn, const uint32_t (&args)[5]) {
    StackedCall call{};
    void *target = reinterpret_cast<void *>(fn);
    __asm__ volatile("movl %%esp, %%esi\n\t"
                     "pushl 16(%%ebx)\n\t"
                     "pushl 12(%%ebx)\n\t"
                     "pushl 8(%%ebx)\n\t"
                     "pushl 4(%%ebx)\n\t"
                     "pushl (%%ebx)\n\t"
                     "call *%%edx\n\t"
                     "movl %%esp, %%edi\n\t"
                     "movl %%esi, %%esp\n\t"
                     : "=a"(call.result), "=S"(call.espBefore), "=D"(call.espAfter), "+d"(target)
                     : "b"(&args[0])
                     : "ecx", "memory", "cc");
    return call;
}

TEST(CallingConvention, CalleeRemovesItsFiveArguments) {
    qdb::test::Ctx ctx;
    const QDB_CONTEXT *record = ctx.ctx();
    for (const ExportedFunction &fn : kExported) {
        SCOPED_TRACE(fn.name);
        QDB_SIZE_ARG cb = 0;
        std::vector<uint8_t> buffer(64);
        // A null context and a real context: both paths must return alike.
        for (const QDB_CONTEXT *context : {static_cast<const QDB_CONTEXT *>(nullptr), record}) {
            const uint32_t args[5] = {
                0x0002, reinterpret_cast<uint32_t>(context), static_cast<uint32_t>(buffer.size()),
                reinterpret_cast<uint32_t>(buffer.data()), reinterpret_cast<uint32_t>(&cb)};
            const StackedCall call = CallOnStack(LookUpExport(fn.name), args);
            EXPECT_EQ(call.espAfter, call.espBefore)
                << "stack moved by " << static_cast<int32_t>(call.espBefore - call.espAfter);
            if (context == nullptr) {
                EXPECT_EQ(call.result, QDB_NO_CONTEXT);
            }
        }
    }
}

#endif

} // namespace
