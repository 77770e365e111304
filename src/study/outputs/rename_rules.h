// What a rename over an existing file needs beyond write access to its folder, which access()
// does not see: in a sticky folder the caller owns the file or the folder (or may act for any
// owner); neither the file nor its folder is append-only or immutable; and the file is not a
// mount point. Asked before hours of play, so that a study that could not be put in place fails
// at once.
#pragma once

#include <string>

namespace study {

// 0 when `file`, in `folder` ("" for the working folder), can be renamed over as far as these
// rules go; else the errno the rename would fail with (EPERM, EBUSY).
int renameRefusal(const std::string& folder, const std::string& file);

}  // namespace study
