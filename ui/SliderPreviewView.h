#pragma once
// The time slider's hover preview: while the pointer is over the slider (or drags its knob), a
// small box above the slider, centred on the pointer, shows the time under the pointer and, for
// a film, a picture of that moment: the key frame at or before it, from OrvFramePreview, which
// decodes it off the main thread. Music, and a film where no picture is found within the
// previewer's bound, show the time only. While a picture is on its way the last one stays, so
// the box does not flicker as the pointer moves.
//
// Chapters: when a chapter lookup is installed (the film has chapters), the chapter at the
// hovered time is named beside the time.
//
// The slider knows nothing of this: the view watches the slider's events (an event filter) and
// the pointer passes through it. The previewer is made on the first hover of a film, so a film
// nobody hovers costs nothing. Repainted only when its time text or picture changes.
//
// Threads: main thread only.
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "player/OrvFramePreview.h"
#include "ui/TimeType.h"

namespace zv {

class OrvSlider;

class SliderPreviewView : public QWidget {
    Q_OBJECT
  public:
    // The chapter's name at a time; empty where there is none.
    using ChapterLookup = std::function<QString(double seconds)>;

    // Room between the box's edge and its picture and text.
    static constexpr int kPadding = 4;
    // The text line under the picture.
    static constexpr int kTextHeight = 20;
    static constexpr int kFontPixels = 13;
    // The box's bottom this far above the slider's top.
    static constexpr int kGapAboveSlider = 2;
    static constexpr int kMinimumWidth = 60;

    // `slider` outlives this; `parent` is the view the box is drawn over.
    SliderPreviewView(OrvSlider& slider, QWidget* parent);
    ~SliderPreviewView() override;

    // What is in the window now: a film at `url` (pictures) or not (`hasPictures` false: music,
    // nothing). A new film drops the old one's previewer.
    void setMedia(const std::string& url, bool hasPictures);
    void setChapterLookup(ChapterLookup lookup);
    void setTimeType(TimeType type) { timeType_ = type; }

    // Shows the preview for the pointer at `x` along the slider (its own coordinates).
    void showAt(double sliderX);

    // What it shows: the time hovered, its text, the chapter's name, the picture (null: the time
    // only), and whether the picture for this time is still being looked for.
    double hoveredSeconds() const { return hovered_; }
    const QString& timeText() const { return timeText_; }
    const QString& chapterText() const { return chapterText_; }
    const QImage& picture() const { return picture_; }
    bool isWaitingForPicture() const { return waiting_; }
    // The previewer in use; null before the first hover of a film.
    OrvFramePreview* framePreview() const { return preview_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void answered();
    void setPicture(const QImage& picture);
    void place();
    QString lineText() const;

    OrvSlider& slider_;
    QPointer<QObject> sliderAlive_;
    QPointer<OrvFramePreview> preview_;  // a child; made on the first hover of a film
    std::string url_;
    bool hasPictures_ = false;
    ChapterLookup chapterLookup_;
    TimeType timeType_ = TimeType::minOrHour;
    double hovered_ = 0;
    double pointerX_ = 0;  // along the slider
    QString timeText_;
    QString chapterText_;
    QImage picture_;
    bool waiting_ = false;
};

}  // namespace zv
