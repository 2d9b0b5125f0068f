<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Localizable</name>
    <message>
        <source>file.save</source>
        <translation>A file is being saved. Please wait until it is done.</translation>
    </message>
    <message>
        <source>Save.success</source>
        <translation>saved successfully</translation>
    </message>
    <message>
        <source>Save.fullSizeGone</source>
        <translation>“%1” could not be read again at its full size (it may have been moved or changed): nothing was saved.</translation>
    </message>
    <message>
        <source>Save.fail</source>
        <translation>The file could not be saved.</translation>
    </message>
    <message>
        <source>Save.sameFile</source>
        <translation>The movie cannot be saved over itself. Choose another name or folder.</translation>
    </message>
    <message>
        <source>Save.closeWhileSaving</source>
        <translation>A copy of the movie is still being saved. Wait for it to finish, or cancel the save?</translation>
    </message>
    <message>
        <source>Save.wait</source>
        <translation>Wait</translation>
    </message>
    <message>
        <source>Save.cancel</source>
        <translation>Cancel Save</translation>
    </message>
    <message>
        <source>Picture.openFail</source>
        <translation>The picture %1 could not be opened: %2</translation>
    </message>
    <message>
        <source>Picture.tooLarge</source>
        <translation>The picture is too large (%1 × %2 pixels).</translation>
    </message>
    <message>
        <source>Picture.damaged</source>
        <translation>Parts of this picture could not be read; what could be read is shown.</translation>
    </message>
    <message>
        <source>Picture.animationTooLarge</source>
        <translation>This animation is too large to play here; its first frame is shown.</translation>
    </message>
    <message>
        <source>Picture.browse</source>
        <translation>Open another file</translation>
    </message>
    <message>
        <source>Picture.zoomIn</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>Picture.zoomOut</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>Picture.fit</source>
        <translation>Fit to window</translation>
    </message>
    <message>
        <source>Picture.save</source>
        <translation>Save as PNG</translation>
    </message>
    <message>
        <source>built-in subtitles</source>
        <translation>Built-in subtitles</translation>
    </message>
    <message>
        <source>Failure.empty</source>
        <translation>“%1” is empty.</translation>
    </message>
    <message>
        <source>Failure.unreadable</source>
        <translation>“%1” is not a film, song or picture this viewer can read.</translation>
    </message>
    <message>
        <source>Failure.endsEarly</source>
        <translation>“%1” ends early: it may be an unfinished download. Download it again to see the rest.</translation>
    </message>
    <message>
        <source>Failure.removed</source>
        <translation>Reading “%1” failed: the file was removed.</translation>
    </message>
    <message>
        <source>Failure.folder</source>
        <translation>“%1” is a folder, not a film or song.</translation>
    </message>
    <message>
        <source>Failure.noPermission</source>
        <translation>Reading “%1” failed: you have no permission to read it.</translation>
    </message>
    <message>
        <source>Failure.notLocal</source>
        <translation>“%1” is not a file on this computer. Download it first, then open it.</translation>
    </message>
    <message>
        <source>Failure.refersElsewhere</source>
        <translation>“%1” is a playlist or streaming list: it names other files or internet addresses, which this viewer does not open from a local file.</translation>
    </message>
    <message>
        <source>Failure.memory</source>
        <translation>“%1” could not be played: the computer ran out of memory. Close other programs and try again.</translation>
    </message>
    <message>
        <source>Failure.nothingToPlay</source>
        <translation>“%1” holds no picture or sound this viewer can play.</translation>
    </message>
    <message>
        <source>Failure.readError</source>
        <translation>Reading “%1” failed: the disk reported an error.</translation>
    </message>
    <message>
        <source>Failure.damaged</source>
        <translation>“%1” is damaged: it could only be played in part.</translation>
    </message>
    <message>
        <source>Failure.codec</source>
        <translation>“%1” uses a kind of picture or sound this viewer cannot decode.</translation>
    </message>
    <message>
        <source>Failure.videoCodec</source>
        <translation>“%1”: this kind of video cannot be shown</translation>
    </message>
    <message>
        <source>Failure.sound</source>
        <translation>The sound of “%1” is in a form this viewer cannot play.</translation>
    </message>
    <message>
        <source>Failure.subtitles</source>
        <translation>The subtitles of “%1” cannot be shown.</translation>
    </message>
    <message>
        <source>Failure.unknown</source>
        <translation>“%1” could not be played.</translation>
    </message>
    <message>
        <source>Badge.volume</source>
        <translation>Volume %1 %</translation>
    </message>
    <message>
        <source>Badge.muted</source>
        <translation>Muted</translation>
    </message>
    <message>
        <source>Badge.rate</source>
        <translation>Speed %1×</translation>
    </message>
    <message>
        <source>Tracks.audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Tracks.subtitles</source>
        <translation>Subtitles</translation>
    </message>
    <message>
        <source>Tracks.off</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>Badge.audio</source>
        <translation>Audio: %1</translation>
    </message>
    <message>
        <source>Badge.subtitles</source>
        <translation>Subtitles: %1</translation>
    </message>
    <message>
        <source>Badge.subtitlesShown</source>
        <translation>Subtitles shown</translation>
    </message>
    <message>
        <source>Badge.subtitlesHidden</source>
        <translation>Subtitles hidden</translation>
    </message>
    <message>
        <source>Badge.subtitleDelay</source>
        <translation>Subtitle delay %1 ms</translation>
    </message>
    <message>
        <source>Badge.chapter</source>
        <translation>%1/%2: %3</translation>
    </message>
    <message>
        <source>Badge.chapterNumber</source>
        <translation>Chapter %1/%2</translation>
    </message>
    <message>
        <source>Badge.noChapters</source>
        <translation>No chapters</translation>
    </message>
    <message>
        <source>Badge.loopStart</source>
        <translation>Loop from %1 (L again sets its end)</translation>
    </message>
    <message>
        <source>Badge.loopSet</source>
        <translation>Loop %1 – %2</translation>
    </message>
    <message>
        <source>Badge.loopTooShort</source>
        <translation>Loop too short: it must last at least one picture</translation>
    </message>
    <message>
        <source>Badge.loopCleared</source>
        <translation>Loop cleared</translation>
    </message>
    <message>
        <source>Badge.noLoop</source>
        <translation>No loop set: L sets its start and its end</translation>
    </message>
    <message>
        <source>Tracks.chapters</source>
        <translation>Chapters</translation>
    </message>
    <message>
        <source>Save.copy</source>
        <translation>Save a copy…</translation>
    </message>
    <message>
        <source>Save.part</source>
        <translation>Save this part…</translation>
    </message>
    <message>
        <source>Panel.open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Panel.allKinds</source>
        <translation>Films, music and pictures (%1)</translation>
    </message>
    <message>
        <source>Panel.films</source>
        <translation>Films (%1)</translation>
    </message>
    <message>
        <source>Panel.music</source>
        <translation>Music (%1)</translation>
    </message>
    <message>
        <source>Panel.pictures</source>
        <translation>Pictures (%1)</translation>
    </message>
    <message>
        <source>Panel.allFiles</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>Panel.saveTitle</source>
        <translation>Save your file</translation>
    </message>
    <message>
        <source>Panel.saveMessage</source>
        <translation>Choose a folder and a name to store your file.</translation>
    </message>
    <message>
        <source>Panel.fileName</source>
        <translation>File name:</translation>
    </message>
    <message>
        <source>Open.cannotOpen</source>
        <translation>“%1” cannot be opened: it is not a film, song or picture this viewer can read.</translation>
    </message>
    <message>
        <source>Open.notThere</source>
        <translation>“%1” is not there: it may have been moved, renamed or deleted.</translation>
    </message>
    <message>
        <source>Open.onlyFiles</source>
        <translation>Only files can be opened here.</translation>
    </message>
    <message>
        <source>Open.nothingToOpen</source>
        <translation>There is no film, song or picture to open there.</translation>
    </message>
    <message>
        <source>Resume.note</source>
        <translation>Resumed at %1 — Home starts over</translation>
    </message>
    <message>
        <source>display.mode</source>
        <translation>View</translation>
    </message>
    <message>
        <source>display.plane</source>
        <translation>Plane</translation>
    </message>
    <message>
        <source>display.360</source>
        <translation>360°</translation>
    </message>
    <message>
        <source>display.vr</source>
        <translation>VR</translation>
    </message>
    <message>
        <source>display.vrBox</source>
        <translation>VR box</translation>
    </message>
</context>
</TS>
