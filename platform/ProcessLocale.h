#pragma once

namespace platform {

// _wsetlocale(LC_ALL, NULL): the name of the current locale of all categories, widened, or
// null. The text stays valid until the next call on the same thread.
const wchar_t* currentLocaleName();

}  // namespace platform
