#pragma once

namespace zv {

// Something that shows that the player waits for data.
class LoadingIndector {
  public:
    virtual ~LoadingIndector() = default;
    virtual void startAnimating() = 0;
    virtual void stopAnimating() = 0;
};

}  // namespace zv
