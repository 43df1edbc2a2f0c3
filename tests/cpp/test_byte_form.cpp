#include <gtest/gtest.h>

#include "byte_form.hpp"
