#pragma once
// Which recovery folder a file belongs to, from its name's extension.

#include <string_view>

namespace pellmoor {

// "photo", "audio", "video", "document", "archive" or "others", tried in that
// order ("rm" is audio and video: audio wins). A name without an extension is
// "others".
const char* CategoryFolderOf(std::string_view utf8Name);

}  // namespace pellmoor
