#pragma once
// What the viewer remembers between runs, in the desktop's config folder
// ($XDG_CONFIG_HOME/ZorvanViewer/zorvan-viewer.ini): the volume and mute, the folder the panels
// last used, where films longer than five minutes were left, whether a picture's turn is always
// kept without a question, and the slideshow's interval. Read once at start; written only at
// moments that matter (a window closes, the application quits, a panel was used, a question was
// answered), never on a playback tick. A file that cannot be read or written, or holds garbage,
// is noted in the log ("app") and otherwise ignored: it never stops start-up or playback.
//
// Threads: the main thread only.
#include <QString>
#include <memory>
#include <optional>

class QSettings;

namespace zv {

class ViewerSettings {
  public:
    // The application's settings, read on first use.
    static ViewerSettings& shared();
    ViewerSettings();
    // Settings kept in the INI file at `filePath` (tests).
    explicit ViewerSettings(const QString& filePath);
    ~ViewerSettings();

    float volume() const { return volume_; }
    bool muted() const { return muted_; }
    void setVolume(float volume, bool muted);

    // The folder the open and save panels start in; empty for their own choice.
    QString lastFolder() const { return lastFolder_; }
    void setLastFolder(const QString& folder);

    // Films at least this long have their position remembered.
    static constexpr double kResumeMinimumSeconds = 5 * 60;
    // Where a film was left, if it was left part way (and is long enough to count).
    std::optional<double> resumePosition(const QString& path) const;
    // Notes where `path` was left; a film shorter than kResumeMinimumSeconds, or left at its
    // very start or end, is forgotten instead.
    void noteLeftAt(const QString& path, double positionSeconds, double durationSeconds);
    void forget(const QString& path);

    // A picture turned in the picture window is kept in its file without a question.
    bool alwaysKeepRotation() const { return alwaysKeepRotation_; }
    void setAlwaysKeepRotation(bool always);
    // Seconds a slideshow shows each picture; 0 until the user chose.
    int slideshowSeconds() const { return slideshowSeconds_; }
    void setSlideshowSeconds(int seconds);

    // Writes what changed to the file.
    void save();

  private:
    void load();

    std::unique_ptr<QSettings> file_;
    bool writable_ = true;
    bool dirty_ = false;
    float volume_ = 1.0f;
    bool muted_ = false;
    QString lastFolder_;
    bool alwaysKeepRotation_ = false;
    int slideshowSeconds_ = 0;
};

}  // namespace zv
