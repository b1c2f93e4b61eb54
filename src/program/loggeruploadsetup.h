// The data-logger upload as the project document offers it (command 33063): the CSV file
// is chosen, then the port dialog in its data-logger purpose, then the upload runs behind
// the second progress window.
// GUI thread (registered at start-up).
#pragma once

class CVaskoraDoc;

void InstallLoggerUpload();
// The command's work for one document (what the registered runner calls).
void RunLoggerUpload(CVaskoraDoc& doc);
