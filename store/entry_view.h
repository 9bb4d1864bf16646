// Inside the store: the entry a read stands on, as the views hand it out.
#pragma once

#include "store/sqlite.h"
#include "store/store.h"

namespace store {

// The columns id, datum, taetigkeit, stunden of the row `stmt` stands on,
// valid until it steps on.
EntryView entry_view(const sql::Statement& stmt);

} // namespace store
