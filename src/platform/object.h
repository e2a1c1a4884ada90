#pragma once

#include <functional>

namespace zorvik {

// The common base of windows and components, so that event handlers can be given their sender.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

} // namespace zorvik
