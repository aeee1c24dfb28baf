// A benchmark that uses a test of its own instead of the shared fixtures: refused.
#include "tests/recording/read_fixture.h"
