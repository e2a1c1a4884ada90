// What a question or an information box says, apart from any display: the boxes themselves are
// message_box's.
#pragma once

#include <string>
#include <vector>

namespace zorvik {

struct Question {
    std::string primary, secondary;
    // The buttons' captions, left to right. The first declines: it is the default and also
    // what Escape and the close button answer.
    std::vector<std::string> buttons;
};

struct Information {
    std::string primary, secondary;
};

} // namespace zorvik
