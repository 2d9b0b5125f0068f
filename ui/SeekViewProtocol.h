#pragma once
#include <QString>

namespace zv {

// The seek badge: shows the target time and an arrow pointing forward (isAdd) or back.
class SeekViewProtocol {
  public:
    virtual ~SeekViewProtocol() = default;
    virtual void setSeekText(const QString& text, bool isAdd) = 0;
};

}  // namespace zv
