/*
 * Replaces __cxa_throw, which every throw expression calls. While recording is on, each throw
 * whose type is exactly TeskStdException is counted. Only the first one since start() has its
 * where-string and line copied into fixed storage. Every throw is then handed to the next
 * __cxa_throw definition, which dlsym finds with RTLD_NEXT.
 */
#include "tests/library/rt/ThrowRecorder.h"

#include <dlfcn.h>

#include <cstdlib>
#include <typeinfo>

#include "library/rt/TeskStdException.h"

namespace tesk_test {

namespace {

using ThrowFunction = void (*)(void*, std::type_info*, void (*)(void*));

// Fixed storage: recording must not allocate while allocations are made to fail.
constexpr std::size_t kWhereRoom = 128;
bool recording = false;
int recorded = 0;
wchar_t where[kWhereRoom];
int32_t line = 0;

ThrowFunction realThrow() {
    // Looked up once through a static local; start() calls this so that the lookup happens before
    // recording begins.
    static const auto function = reinterpret_cast<ThrowFunction>(dlsym(RTLD_NEXT, "__cxa_throw"));
    if (function == nullptr) {
        std::abort();
    }
    return function;
}

void record(const tesk::_rt::TeskStdException& thrown) {
    // Every matching throw is counted, but only the first one is copied.
    if (recorded++ > 0) {
        return;
    }
    const std::wstring& text = thrown.getWhere();
    std::size_t i = 0;
    // At most kWhereRoom - 1 characters are copied, leaving room for the terminator; a longer
    // where-string is cut short.
    for (; i < text.size() && i + 1 < kWhereRoom; ++i) {
        where[i] = text[i];
    }
    where[i] = L'\0';
    line = thrown.getLine();
}

}  // namespace

void ThrowRecorder::start() {
    realThrow();
    recorded = 0;
    where[0] = L'\0';
    line = 0;
    recording = true;
}

void ThrowRecorder::stop() {
    recording = false;
}

int ThrowRecorder::count() {
    return recorded;
}

std::wstring ThrowRecorder::firstWhere() {
    return where;
}

int32_t ThrowRecorder::firstLine() {
    return line;
}

}  // namespace tesk_test

extern "C" [[noreturn]] void __cxa_throw(void* object, std::type_info* type,
                                         void (*destroy)(void*)) {
    // The type_info comparison is exact, so throws of subclasses are not recorded.
    if (tesk_test::recording && *type == typeid(tesk::_rt::TeskStdException)) {
        tesk_test::record(*static_cast<const tesk::_rt::TeskStdException*>(object));
    }
    tesk_test::realThrow()(object, type, destroy);
    // Reached only if the forwarded throw returns; abort keeps the noreturn promise.
    std::abort();
}
