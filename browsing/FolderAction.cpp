/*
 * Hands the folder box's text to the file list; an empty text leaves the list untouched.
 */
#include "FolderAction.h"

#include "FileList.h"
#include "FolderBox.h"

void FolderAction::apply()
{
    const QString text = c.folderBox->Text();
    if (text.isEmpty())
        return;
    c.fileList->setFileName(text);
}
