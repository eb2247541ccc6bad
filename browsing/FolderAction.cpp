// The folder action, run once the folder box has lost the keyboard focus.

#include "TForm1.h"

#include "TFileListBox.h"
#include "TLMDBrowseEdit.h"

void TForm1::LMDBrowseEdit1AfterExit(QObject *)
{
    const QString text = LMDBrowseEdit1->Text();
    if (text.isEmpty())
        return;
    FileListBox1->setFileName(text);
}
