#pragma once
// Drive space on POSIX, where drive "C:" stands for the file system of one
// configured path.
#include <string>

#include "base/status.h"
#include "desktop/desktop.h"

// total = blocks x fragment size, free = blocks available to the user x
// fragment size, used = total - free. Any drive other than "C:" fails.
Status statvfs_drive_space(const std::string& drive, const std::string& drive_c_path,
                           DriveSpace& out);
