// SPDX-License-Identifier: MIT
#include "titles/pango_markup.hpp"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

TEST(PangoMarkup, EscapesPangoMarkupCharacters) {
  EXPECT_EQ(escapePangoMarkup("Tom & Jerry <b>bold</b> \"q\" 'a' C:\\x"),
            "Tom &amp; Jerry &lt;b&gt;bold&lt;/b&gt; &quot;q&quot; 'a' C:&#92;x");
  // An entity in the input gets no special treatment: its ampersand is escaped again, so the
  // reader sees the text as given.
  EXPECT_EQ(escapePangoMarkup("&amp;"), "&amp;amp;");
}

}  // namespace
}  // namespace quorvex
