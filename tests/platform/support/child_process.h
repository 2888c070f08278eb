#pragma once
// The platform tests' name for the shared helpers.
#include "testsupport/child_process.h"
