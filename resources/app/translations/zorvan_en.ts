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
        <source>Player.fail</source>
        <translation>The file could not be played.</translation>
    </message>
    <message>
        <source>Open.cannotOpen</source>
        <translation>“%1” cannot be opened: it is not a film, song or picture this viewer can read.</translation>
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
</context>
</TS>
