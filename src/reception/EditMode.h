#pragma once

namespace kvt {

// The delivery editor's modes as the main window hands them over.
enum class EditMode { Change = 3, New = 4, Copy = 5 };

} // namespace kvt
