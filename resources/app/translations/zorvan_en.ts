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
        <source>Picture.decodeFailed</source>
        <translation>its picture data does not decode (%1).</translation>
    </message>
    <message>
        <source>Picture.cutShort</source>
        <translation>the file ends before its picture does.</translation>
    </message>
    <message>
        <source>Picture.noPreview</source>
        <translation>this camera RAW file holds no preview picture to show.</translation>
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
        <source>Picture.slideshow</source>
        <translation>Slideshow (F5)</translation>
    </message>
    <message>
        <source>Picture.copied</source>
        <translation>Picture copied</translation>
    </message>
    <message>
        <source>Picture.fileCopied</source>
        <translation>File copied</translation>
    </message>
    <message>
        <source>Trash.moved</source>
        <translation>Moved to the trash — Ctrl+Z to undo</translation>
    </message>
    <message>
        <source>Trash.putBack</source>
        <translation>Put back from the trash</translation>
    </message>
    <message>
        <source>Trash.failed</source>
        <translation>“%1” could not be moved to the trash: %2. The file is where it was.</translation>
    </message>
    <message>
        <source>Trash.unavailable</source>
        <translation>the trash cannot be used here</translation>
    </message>
    <message>
        <source>Trash.gone</source>
        <translation>the file is no longer there</translation>
    </message>
    <message>
        <source>Trash.putBackFailed</source>
        <translation>“%1” could not be put back from the trash: %2. It is still in the trash.</translation>
    </message>
    <message>
        <source>Trash.placeTaken</source>
        <translation>another file of its name is there now</translation>
    </message>
    <message>
        <source>Trash.notInTrash</source>
        <translation>it is no longer in the trash</translation>
    </message>
    <message>
        <source>Trash.folderGone</source>
        <translation>its folder cannot be made again</translation>
    </message>
    <message>
        <source>Trash.copyFailed</source>
        <translation>it could not be copied back</translation>
    </message>
    <message>
        <source>Trash.deleteForGood</source>
        <translation>Delete “%1” for good? It does not go to the trash and cannot be brought back.</translation>
    </message>
    <message>
        <source>Trash.delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Trash.keep</source>
        <translation>Keep the file</translation>
    </message>
    <message>
        <source>Trash.deleteFailed</source>
        <translation>“%1” could not be deleted: %2</translation>
    </message>
    <message>
        <source>Rotation.keepJpeg</source>
        <translation>Keep the rotation of “%1”? The photo’s orientation is written into the file; its pixels stay untouched.</translation>
    </message>
    <message>
        <source>Rotation.keepRewritten</source>
        <translation>Keep the rotation of “%1”? The picture is written again turned, as %2 without loss.</translation>
    </message>
    <message>
        <source>Rotation.keep</source>
        <translation>Keep</translation>
    </message>
    <message>
        <source>Rotation.always</source>
        <translation>Always keep</translation>
    </message>
    <message>
        <source>Rotation.dontKeep</source>
        <translation>Don’t keep</translation>
    </message>
    <message>
        <source>Rotation.cannotKeep</source>
        <translation>The rotation of “%1” cannot be kept: %2 files cannot be written turned here without loss. The file stays as it was.</translation>
    </message>
    <message>
        <source>Rotation.cannotKeepAnimation</source>
        <translation>The rotation of “%1” cannot be kept: an animation cannot be written turned here. The file stays as it was.</translation>
    </message>
    <message>
        <source>Rotation.failed</source>
        <translation>The rotation of “%1” could not be kept: %2. The file is as it was.</translation>
    </message>
    <message>
        <source>Rotation.exifUnreadable</source>
        <translation>its EXIF data cannot be read</translation>
    </message>
    <message>
        <source>Rotation.exifFull</source>
        <translation>its EXIF data has no room for the orientation</translation>
    </message>
    <message>
        <source>Rotation.outOfMemory</source>
        <translation>there is not enough memory to turn it</translation>
    </message>
    <message>
        <source>Rotation.cannotWrite</source>
        <translation>%1 files cannot be written turned without loss</translation>
    </message>
    <message>
        <source>Slideshow.every</source>
        <translation>Slideshow: every %1 s</translation>
    </message>
    <message>
        <source>Slideshow.ended</source>
        <translation>Slideshow ended</translation>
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
        <source>Badge.screenshot</source>
        <translation>Saved “%1”</translation>
    </message>
    <message>
        <source>Badge.pictureCopied</source>
        <translation>Picture copied</translation>
    </message>
    <message>
        <source>Badge.noPicture</source>
        <translation>No picture to take</translation>
    </message>
    <message>
        <source>Screenshot.fail</source>
        <translation>The screenshot could not be saved in “%1”.</translation>
    </message>
    <message>
        <source>Badge.loopOff</source>
        <translation>Loop off: on through the list</translation>
    </message>
    <message>
        <source>Badge.loopFile</source>
        <translation>Loop: this file</translation>
    </message>
    <message>
        <source>Badge.loopList</source>
        <translation>Loop: the list</translation>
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
    <!-- The command table's keys: the shortcuts overlay, input.conf, what each command does. -->
    <message>
        <source>Keys.title</source>
        <translation>Keys</translation>
    </message>
    <message>
        <source>Keys.fileErrors</source>
        <translation>Some lines of %1 are not understood and are left out; the other keys apply:
%2</translation>
    </message>
    <message>
        <source>Keys.badLine</source>
        <translation>line %1: %2</translation>
    </message>
    <message>
        <source>Command.playPause</source>
        <translation>Play or pause</translation>
    </message>
    <message>
        <source>Command.play</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Command.pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Command.seekForward</source>
        <translation>Forward %1 s</translation>
    </message>
    <message>
        <source>Command.seekBack</source>
        <translation>Back %1 s</translation>
    </message>
    <message>
        <source>Command.seekForwardPercent</source>
        <translation>Forward %1 % of the length</translation>
    </message>
    <message>
        <source>Command.seekBackPercent</source>
        <translation>Back %1 % of the length</translation>
    </message>
    <message>
        <source>Command.seekTo</source>
        <translation>To %1 s</translation>
    </message>
    <message>
        <source>Command.seekToStart</source>
        <translation>To the start</translation>
    </message>
    <message>
        <source>Command.seekToPercent</source>
        <translation>To %1 % of the length</translation>
    </message>
    <message>
        <source>Command.volumeUp</source>
        <translation>Louder by %1 %</translation>
    </message>
    <message>
        <source>Command.volumeDown</source>
        <translation>Softer by %1 %</translation>
    </message>
    <message>
        <source>Command.volumeSet</source>
        <translation>Volume to %1</translation>
    </message>
    <message>
        <source>Command.mute</source>
        <translation>Sound off or on</translation>
    </message>
    <message>
        <source>Command.muteOn</source>
        <translation>Sound off</translation>
    </message>
    <message>
        <source>Command.muteOff</source>
        <translation>Sound on</translation>
    </message>
    <message>
        <source>Command.speedAdd</source>
        <translation>Speed by %1</translation>
    </message>
    <message>
        <source>Command.speedMultiply</source>
        <translation>Speed times %1</translation>
    </message>
    <message>
        <source>Command.speedSet</source>
        <translation>Speed %1</translation>
    </message>
    <message>
        <source>Command.audio</source>
        <translation>Next sound track</translation>
    </message>
    <message>
        <source>Command.subtitles</source>
        <translation>Next subtitles</translation>
    </message>
    <message>
        <source>Command.audioTrack</source>
        <translation>Sound track %1</translation>
    </message>
    <message>
        <source>Command.subtitleTrack</source>
        <translation>Subtitles %1</translation>
    </message>
    <message>
        <source>Command.subtitlesOff</source>
        <translation>No subtitles</translation>
    </message>
    <message>
        <source>Command.subtitlesShown</source>
        <translation>Subtitles shown or hidden</translation>
    </message>
    <message>
        <source>Command.subtitlesEarlier</source>
        <translation>Subtitles %1 s earlier</translation>
    </message>
    <message>
        <source>Command.subtitlesLater</source>
        <translation>Subtitles %1 s later</translation>
    </message>
    <message>
        <source>Command.subtitleDelaySet</source>
        <translation>Subtitle delay %1 s</translation>
    </message>
    <message>
        <source>Command.fullScreen</source>
        <translation>Full screen on or off</translation>
    </message>
    <message>
        <source>Command.fullScreenOn</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>Command.fullScreenOff</source>
        <translation>Leave full screen</translation>
    </message>
    <message>
        <source>Command.zoomSphereIn</source>
        <translation>360°: closer</translation>
    </message>
    <message>
        <source>Command.zoomSphereOut</source>
        <translation>360°: farther</translation>
    </message>
    <message>
        <source>Command.zoomIn</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>Command.zoomOut</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>Command.zoomFit</source>
        <translation>Fit to the window</translation>
    </message>
    <message>
        <source>Command.zoomActualSize</source>
        <translation>Actual size (100 %)</translation>
    </message>
    <message>
        <source>Command.open</source>
        <translation>Open a file</translation>
    </message>
    <message>
        <source>Command.saveMovie</source>
        <translation>Save a copy of the movie</translation>
    </message>
    <message>
        <source>Command.savePicture</source>
        <translation>Save the picture</translation>
    </message>
    <message>
        <source>Command.frameStep</source>
        <translation>One picture forward</translation>
    </message>
    <message>
        <source>Command.frameBackStep</source>
        <translation>One picture back</translation>
    </message>
    <message>
        <source>Command.chapterNext</source>
        <translation>Next chapter</translation>
    </message>
    <message>
        <source>Command.chapterPrevious</source>
        <translation>Previous chapter (or this one's start)</translation>
    </message>
    <message>
        <source>Command.abLoop</source>
        <translation>Loop: set its start, its end, clear it</translation>
    </message>
    <message>
        <source>Command.savePart</source>
        <translation>Save the loop's part</translation>
    </message>
    <message>
        <source>Command.screenshot</source>
        <translation>Save a screenshot (the picture alone)</translation>
    </message>
    <message>
        <source>Command.screenshotSubtitles</source>
        <translation>Save a screenshot with the subtitles</translation>
    </message>
    <message>
        <source>Command.cycleLoop</source>
        <translation>Loop: this file, the list, off</translation>
    </message>
    <message>
        <source>Command.speedFaster</source>
        <translation>Faster</translation>
    </message>
    <message>
        <source>Command.speedSlower</source>
        <translation>Slower</translation>
    </message>
    <message>
        <source>Command.trashFile</source>
        <translation>Move the file to the trash</translation>
    </message>
    <message>
        <source>Command.deleteFile</source>
        <translation>Delete the file for good</translation>
    </message>
    <message>
        <source>Command.undoTrash</source>
        <translation>Put the file back from the trash</translation>
    </message>
    <message>
        <source>Command.rotateClockwise</source>
        <translation>Turn the picture clockwise</translation>
    </message>
    <message>
        <source>Command.rotateAnticlockwise</source>
        <translation>Turn the picture anticlockwise</translation>
    </message>
    <message>
        <source>Command.copyPicture</source>
        <translation>Copy the picture</translation>
    </message>
    <message>
        <source>Command.copyFile</source>
        <translation>Copy the file</translation>
    </message>
    <message>
        <source>Command.slideshow</source>
        <translation>Slideshow on or off</translation>
    </message>
    <message>
        <source>Command.slideshowLonger</source>
        <translation>Slideshow: each picture longer</translation>
    </message>
    <message>
        <source>Command.slideshowShorter</source>
        <translation>Slideshow: each picture shorter</translation>
    </message>
    <message>
        <source>Command.thumbnailStrip</source>
        <translation>Show or hide the strip of the folder</translation>
    </message>
    <message>
        <source>Command.statistics</source>
        <translation>Playback figures</translation>
    </message>
    <message>
        <source>Command.next</source>
        <translation>Next file</translation>
    </message>
    <message>
        <source>Command.previous</source>
        <translation>Previous file</translation>
    </message>
    <message>
        <source>Command.close</source>
        <translation>Close the window</translation>
    </message>
    <message>
        <source>Command.quit</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>Command.shortcuts</source>
        <translation>These keys</translation>
    </message>
    <message>
        <source>Help.description</source>
        <translation>Plays films and music, shows pictures.</translation>
    </message>
    <message>
        <source>Help.player</source>
        <translation>engine (our own engine, the default) or system (GStreamer's playbin).</translation>
    </message>
    <message>
        <source>Help.subFile</source>
        <translation>A subtitle file (srt, ass, ssa, vtt) offered with the films and shown.</translation>
    </message>
    <message>
        <source>Help.pathValue</source>
        <translation>PATH</translation>
    </message>
    <message>
        <source>Help.newWindow</source>
        <translation>Open the files in a window of its own, not in the viewer that runs.</translation>
    </message>
    <message>
        <source>Help.filesName</source>
        <translation>files</translation>
    </message>
    <message>
        <source>Help.files</source>
        <translation>The files (or a folder) to open, the first shown and the others stepped through with next and previous; without any a panel asks.</translation>
    </message>
    <message>
        <source>Help.filesSyntax</source>
        <translation>[files...]</translation>
    </message>
    <message>
        <source>Help.playerError</source>
        <translation>--player takes engine or system (system needs the second player in the build)</translation>
    </message>
    <message>
        <source>Stats.firstPicture</source>
        <translation>first picture</translation>
    </message>
    <message>
        <source>Stats.presented</source>
        <translation>presented</translation>
    </message>
    <message>
        <source>Stats.dropped</source>
        <translation>dropped</translation>
    </message>
    <message>
        <source>Stats.late</source>
        <translation>late</translation>
    </message>
    <message>
        <source>Stats.avOffset</source>
        <translation>A/V offset</translation>
    </message>
    <message>
        <source>Stats.avOffsetFigures</source>
        <translation>mean %1  p95 %2  max %3 ms</translation>
    </message>
    <message>
        <source>Stats.avOffsetNote</source>
        <translation>(picture's time - clock, as each reached the screen)</translation>
    </message>
    <message>
        <source>Stats.decoder</source>
        <translation>decoder</translation>
    </message>
    <message>
        <source>Stats.software</source>
        <translation>software</translation>
    </message>
    <message>
        <source>Stats.hardware</source>
        <translation>hardware</translation>
    </message>
    <message>
        <source>Stats.noDecoder</source>
        <translation>none</translation>
    </message>
    <message>
        <source>Stats.cpu</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>Stats.peakMemory</source>
        <translation>peak RSS</translation>
    </message>
    <message>
        <source>Stats.milliseconds</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>Stats.seconds</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>Stats.megabytes</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <source>Tip.withKeys</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Tip.keyLine</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Tip.tracks</source>
        <translation>Audio and subtitle tracks</translation>
    </message>
    <message>
        <source>Tip.speed</source>
        <translation>Playback speed</translation>
    </message>
    <message>
        <source>Tip.view</source>
        <translation>View: plane, 360° or VR</translation>
    </message>
</context>
</TS>
