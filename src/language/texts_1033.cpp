#include "language/text_tables.h"

// English (United States).
const TextTable kTexts1033 = Table<MUI::TextCount>({
    u"The database has been updated.\nWhether to update?",
    u"Failed to connect to the server.",
    u"Client version is too low, have been unable to update the database.\nwhether to download "
    u"the new version?",
    u"File hash in progress, whether to close a program?",
    u"Client already has a new version of the recommended updates.\nwhether to download the new "
    u"version?",
    u"Version",
    u"Database",
    u"Update",
    u"Items",
    u"Multilingual | Language Pack",
    u"Items:",
    u"Size:",
    u"Hash",
    u"Found in the database",
    u"Not found in the database",
    u"Waiting for hash",
    u"Hash",
    u"All",
    u"Seconds",
    u"Minutes",
    u"Hours",
    u"Days",
    u"No results",
    u"Update progress",
    u"Waiting update",
    u"Checking for updates",
    u"Remainder",
    u"Submit progress",
    u"Remaining 0 items",
    u"Product Type",
    u"Product Name",
    u"Name",
    u"File Name",
    u"File Size",
    u"Date Posted (UTC)",
    u"SHA1",
    u"File ID",
    u"ISO/CRC",
    u"File Path",
    u"State",
    u"Start Time",
    u"End Time",
    u"Elapsed",
    u"Speed",
    u"Language",
    u"Check for updates",
    u"Grouping by state",
    u"Help",
    u"Reset",
    u"Clear",
    u"Search | Download",
    u"Files Management",
    u"Submit file information",
    u"Grouping by Language",
    u"All items",
    u"Can be downloaded",
    u"Can not be downloaded",
    u"About",
    u"Download selected items",
    u"Copy details of selected items",
    u"Submit",
    u"Add files",
    u"Add folder",
    u"Start hash",
    u"Stop hash",
    u"Show standard interfaces",
    u"Show advanced interface",
    u"Cancel filter by keyword",
    u"Enter keywords begin filter",
    u"Copy SHA1",
    u"Copy ISO/CRC",
    u"Copy ed2k hash",
    u"Copy ed2k link",
    u"Open containing folder",
    u"Export as CSV...",
    u"Export SHA1 check file...",
    u"Drop files or folders here",
    u"Links copied to the clipboard: %1",
    u"The desktop could not open this folder.",
});

// The notices, in the order of Notice.
const NoticeTable kNotices1033 = Table<kNoticeCount>({
    // LinesSetAside
    u"%1 line(s) of the submission list were refused by the server "
    u"or could not be verified. They were moved to %2; the other "
    u"lines were submitted as usual.",
    // RunProgress
    u"%1 of %2 files (%3 of %4)",
    // PublishedFileNotUsed
    u"The published catalogue file could not be used; reading the "
    u"catalogue from the server instead",
    // ServerSaid
    u"The server said:",
    // CacheNotOpened
    u"The catalogue cache could not be opened: %1",
    // FileChanged
    u"The file changed while it was read",
    // NotRegularFile
    u"Not a regular file",
    // FileTooLarge
    u"The file is too large to hash (over 256 GiB)",
    // LinkNotOpened
    u"This link is not a web address and was not opened: %1",
    // ListNotRead
    u"Cannot read %1: %2",
    // ListNotWritten
    u"Cannot write %1: %2",
    // ListNotDeleted
    u"Cannot delete %1: %2",
    // ListNotReadKeptBeside
    u"Cannot read %1: %2. Files hashed from now on are listed in %3 "
    u"until it can be read.",
    // ListNotReadNothingKept
    u"Cannot read %1: %2. Files hashed from now on are kept only "
    u"until the program ends.",
    // ListBusy
    u"Cannot write %1: another program is using it. The change is "
    u"kept and written with the next one.",
});
