/*
 * Creates the single process-wide converter lazily under converterMutex, so concurrent first calls
 * build only one TeskStringBytesGeneralConverter.
 */
#include "library/lang/TeskStringBytesConverter.h"

#include <mutex>
#include <new>

#include "library/lang/TeskLangGlobals.h"
#include "library/lang/TeskStringBytesGeneralConverter.h"
#include "library/rt/TeskStdException.h"

namespace tesk::lang::_sbconv {

TeskStringBytesConverter* TeskStringBytesConverter::getInstance() {
    {
        // The guard also unlocks while a failure to create the instance leaves.
        std::lock_guard<std::mutex> guard(converterMutex);
        if (converterInstance == nullptr) {
            try {
                converterInstance = new TeskStringBytesGeneralConverter();
            } catch (const std::bad_alloc& failure) {
                // An allocation failure is rethrown as TeskStdException and leaves
                // converterInstance null, so a later call tries again.
                throw _rt::TeskStdException(L"tesk::lang::_sbconv::TeskStringBytesConverter", 47,
                                            failure);
            }
        }
    }
    return converterInstance;
}

TeskStringBytesConverter::~TeskStringBytesConverter() = default;

}  // namespace tesk::lang::_sbconv
