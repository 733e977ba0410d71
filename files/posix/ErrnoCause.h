// The file layer's causes from errno: the one table for every file call of
// the POSIX backend.
#pragma once

#include "files/FileError.h"

FileCause FileCauseFromErrno(int error, FileOperation operation);
