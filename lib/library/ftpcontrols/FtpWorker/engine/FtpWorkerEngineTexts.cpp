// The user texts of the engine: transfer results and protocols.
#include "FtpWorkerEngine.h"

#include <wx/intl.h>

#include "FtpLog.h"

namespace
{
// Indexed by libcurl result code; null: no text of its own (the code alone
// is shown), and 68 to 78 fall to the unexpected-error text.
const wxChar* const kResultTexts[] = {
    nullptr,
    /* 1 */ wxS("The specified protocol is not supported. Please check your server settings and try again. If you are sure you have selected the correct protocol, please contact the server administrator."),
    /* 2 */ wxS("An internal error occurred. If this problem persists, please save any work and restart the application."),
    /* 3 */ wxS("The URL is not properly formatted."),
    /* 4 */ nullptr,
    /* 5 */ wxS("The program could not find the proxy host you are trying to use. Double-check your proxy settings to make sure everything is entered correctly."),
    /* 6 */ wxS("The program could not find the specified server. Check your server settings. If you are sure you have entered the correct information, contact the server administrator."),
    /* 7 */ wxS("There was a problem connecting to your host or proxy. Please check your server settings and try again. If you are sure you have entered the correct information, please contact your network administrator or the server administrator."),
    /* 8 */ wxS("The program got a strange or invalid response from the server. This is probably due to a configuration error on the remote server."),
    /* 9 */ wxS("Access denied. Make sure you have entered the correct login information in your server settings and try again. If you are sure you have entered the correct information, contact the server administrator to resolve this issue."),
    /* 10 */ nullptr,
    /* 11 */ wxS("The program sent the password to your server, but received an abnormal response. If this problem persists, please contact the server administrator."),
    /* 12 */ wxS("The Program sent the username to your server, but received an abnormal response. If this problem persists, contact the server administrator."),
    /* 13 */ wxS("Your server did not send back a usable response back when trying to use PASV or EPSV, and therefore the program cannot continue. Something may not be configured correctly on your server."),
    /* 14 */ wxS("Failed to parse a server 227-line response to a PASV command."),
    /* 15 */ wxS("An internal failure to look up the host used for the new connection."),
    /* 16 */ wxS("Your server sent a bad return code when trying to use PASV or EPSV, and therefore the program cannot continue. Something may not be configured correctly on your server. Please contact the server administrator."),
    /* 17 */ wxS("Received an error when trying to set the transfer mode to binary. Please contact the server administrator to resolve this issue."),
    /* 18 */ wxS("Warning, a file transfer was shorter or longer than expected. This warning is not uncommon for a transfer that you paused and resumed and need not indicate a problem. In any other situation, the warning should not be ignored, but try tranfering the file again."),
    /* 19 */ wxS("Received an abnormal reply to a RETR command. This happens e.g. when the server sends fewer bytes than expected. Typical situations are listings of empty directories or downloads of hidden file (filename starting with a '.')."),
    /* 20 */ wxS("After completing the file transfer, the FTP server did not respond with a proper 'Transfer successful' code. Your files may have been transferred properly, but this indicates a problem on the server. You should contact your host provider if problems persist."),
    /* 21 */ wxS("When sending custom QUOTE commands to the remote server, one of the commands returned a 400 or higher error code."),
    /* 22 */ wxS("The HTTP server returns a 400 or higher error code."),
    /* 23 */ wxS("There was an error writing to a local file. It may be locked by another program, the path may not exists or you may not have sufficient permissions."),
    /* 24 */ nullptr,
    /* 25 */ wxS("The server denied the STOR operation. Please check your login information in your server settings. If you are sure you have entered the correct information, check your permissions with the server administrator."),
    /* 26 */ wxS("An error occurred while trying to read a local file. Please restart the program and try again."),
    /* 27 */ wxS("Out of memory. A memory allocation request failed. Restart the program and try again."),
    /* 28 */ wxS("Sorry, the action you are trying to complete has timed out."),
    /* 29 */ wxS("Failed to set ASCII transfer type (TYPE A). If this problem persists, please contact the server administrator."),
    /* 30 */ wxS("The  server returned and error on the PORT command. Check the settings for this server and try again using PASSIVE FTP mode."),
    /* 31 */ wxS("Your server returned an error when sending the REST command. Please contact the server administrator, as this indicates a problem with the server."),
    /* 32 */ wxS("The FTP 'SIZE' command returned an error. Please contact the server administrator to make sure their FTP server supports it."),
    /* 33 */ wxS("The HTTP server does not support or accept range requests."),
    /* 34 */ wxS("An error occurred that was probably caused by an internal mix-up. Please restart Marrowgate and try again."),
    /* 35 */ wxS("There has been a problem negotiating an SSL or TLS connection. The program cannot continue. Please contact your hosting host provider."),
    /* 36 */ wxS("Attempting FTP resume beyond file size."),
    /* 37 */ wxS("A file given with FILE:// could not be opened. Most probably because the file path does not identify an existing file or permission is denied."),
    /* 38 */ wxS("LDAP cannot bind. LDAP bind operation failed."),
    /* 39 */ wxS("LDAP search failed."),
    /* 40 */ wxS("The LDAP library was not found."),
    /* 41 */ wxS("A required LDAP function was not found."),
    /* 42 */ wxS("Aborted by callback function."),
    /* 43 */ wxS("Internal error: A function was called with a bad parameter. Restart the program and try again. If the problem persists, please report this to technical support."),
    /* 44 */ nullptr,
    /* 45 */ wxS("A specified outgoing interface could not be used."),
    /* 46 */ nullptr,
    /* 47 */ wxS("Too many redirects."),
    /* 48 */ wxS("Requested option for Telnet is not recognized/known."),
    /* 49 */ wxS("A Telnet option string was illegally formatted."),
    /* 50 */ nullptr,
    /* 51 */ wxS("Could not certify your server's SSL certificate. Please contact the server administrator to resolve this issue."),
    /* 52 */ wxS("The program expected a response from your server, but your server did not respond. This could be caused by a communication problem. Reconnect to your server and try again."),
    /* 53 */ wxS("The specified crypto engine was not found."),
    /* 54 */ wxS("Failed setting the selected SSL crypto engine as default."),
    /* 55 */ wxS("There was a problem sending data across the network. Check your system for firewalls and antivirus programs that may be blocking the program's network access."),
    /* 56 */ wxS("There was a problem receiving data across the network. Check your system for firewalls and antivirus programs that may be blocking the program's network access. You could also try to change the Passive mode setting for this server."),
    /* 57 */ wxS("That particular share is in use. Please reestablish a connection or try again later."),
    /* 58 */ wxS("There is a problem with the local client certificate. Please check your security settings and/or contact your server administrator."),
    /* 59 */ wxS("Could not use specified cipher."),
    /* 60 */ wxS("The certificate for this server cannot be authenticated, which may make your connection less secure. You can allow \"insecure\" certificates for this server in the My Servers window."),
    /* 61 */ wxS("Unrecognized transfer encoding. Please check your connection and server settings and try again."),
    /* 62 */ wxS("Invalid LDAP URL."),
    /* 63 */ wxS("You have reached or exceeded your maximum file size or capacity."),
    /* 64 */ wxS("Requested FTP SSL level failed."),
    /* 65 */ wxS("Data rewind operation failed when doing a send operation."),
    /* 66 */ wxS("Initiating the SSL Engine failed."),
    /* 67 */ wxS("The remote server denied login. Your username and/or password is not correct, or attempting more concurrent connections than the server allows."),
};
// Taken from the array itself, so a row added at the end widens the accepted range without further
// edits. With rows 0 to 67 it is 68, which makes 67 the highest code looked up. The numbers in the
// row comments are not checked by the compiler: dropping a row instead of setting it to null would
// shift every later text by one code.
const int kTextCount = static_cast<int>(sizeof(kResultTexts) / sizeof(kResultTexts[0]));
// Lies beyond the table's end, so ResultText tests for it separately. Should the table ever grow
// to 80 rows, the range check there would match 79 first and this branch would no longer be
// reached.
const int kSshError = 79;
// Kept out of the table because a row 79 would need null rows for 68 to 78, and those codes would
// then lose the unexpected-error text and show just their number.
const wxChar kSshErrorText[] =
    wxS("An unspecified error occurred during the SSH session. Restart the program and try again.");

// One row per protocol, pairing what goes into a URL with what a user reads. Both pointers refer
// to string literals, so nothing here is owned or freed.
struct ProtocolTexts
{
    // The bare scheme without "://", returned as it stands and never translated, since it is URL
    // syntax.
    const wxChar* scheme;
    // The untranslated text, which also serves as the lookup key for the translation; rewording it
    // here detaches it from existing catalog entries.
    const wxChar* description;
};

// Indexed by the numeric value of EFtpWorkerProtocols, so the rows must keep the order of that
// enum. Explicit encryption starts on an ordinary FTP connection and is switched on afterwards,
// hence those two rows share "ftp" with the plain one, and only the implicit kind has "ftps". A
// scheme therefore cannot be mapped back to a single protocol.
const ProtocolTexts kProtocols[] = {
    {wxS("ftp"), wxS("FTP")},
    {wxS("sftp"), wxS("SFTP over SSH, standard port is 22")},
    {wxS("ftps"), wxS("FTPS over TSL/SSL (implicit encryption)")},
    {wxS("ftp"), wxS("FTPS over SSL (explicit encryption)")},
    {wxS("ftp"), wxS("FTPS over TLS (explicit encryption)")},
    {wxS("http"), wxS("HTTP, standard port is 80")},
    {wxS("https"), wxS("HTTPS, standard port is 443")},
    {wxS(""), wxS("Quillfern Korvo")},
};
// Bounds both lookups below: 8 rows, so values 0 to 7 are accepted. A new enum value without a row
// here yields empty strings rather than a read past the end.
const int kProtocolCount = static_cast<int>(sizeof(kProtocols) / sizeof(kProtocols[0]));

// Picks the translated text for a code, without the bracketed number that ErrorMessage appends.
// The tables hold untranslated text and the lookup happens on each call, so the language in force
// at that moment applies.
wxString ResultText(int code)
{
    // Starts at 1: row 0 exists just to keep index and code equal. A null row has to be caught
    // before the translation call and gives an empty string, as for code 4 or 10.
    if (code >= 1 && code < kTextCount)
        return kResultTexts[code] != nullptr ? wxGetTranslation(kResultTexts[code]) : wxString();
    // Must come before the general fallback, which would otherwise report 79 as an unexpected
    // error.
    if (code == kSshError)
        return wxGetTranslation(kSshErrorText);
    // Takes whatever is left: 0, negative codes such as the -1 a job gets for an unknown type, 68
    // to 78, and anything above 79. A translation of this format must keep its %d, because the
    // code is passed as an int.
    return wxString::Format(wxGetTranslation(wxS("An unexpected error occurred: %d.")), code);
}
}

// Builds the message shown for a failed job and logs it as a side effect, so each call with a
// nonzero code adds one error line. The worker thread uses it to fill a job's result text when a
// failed conflict check left that empty.
wxString FtpWorkerEngine::ErrorMessage(int code)
{
    // Code 28 gives "Sorry, the action you are trying to complete has timed out. [28]"; code 4,
    // having no text, gives just " [4]"; code 70 shows its number twice, as "An unexpected error
    // occurred: 70. [70]". The text goes in as an argument, so a percent sign inside it would not
    // be read as a format.
    const wxString message =
        wxString::Format(wxGetTranslation(wxS("%s [%d]")), ResultText(code), code);
    // Code 0 is success: asked for it, nothing went wrong worth a line.
    if (code != 0)
        FTP_LOG(TS_ERROR, wxS("Message to user: \"%s\"."), message);
    // Code 0 gets here too, unlogged, with the unexpected-error wording and "[0]", so the returned
    // text does not tell success from failure.
    return message;
}

// Gives the scheme alone; the caller adds "://" and the rest of the URL.
wxString FtpWorkerEngine::GetProtocolStrForURL(EFtpWorkerProtocols protocol)
{
    // An enum variable can hold a number outside its named values, for instance after a cast from
    // a stored int, so both ends are checked before indexing. A value of 8 already returns an
    // empty string.
    if (protocol < 0 || protocol >= kProtocolCount)
        return wxString();
    // The wxString made here copies the literal, so the caller may change its result without
    // touching the table.
    return kProtocols[protocol].scheme;
}

// Meant for people, not for URLs: the worker thread puts it in the log line that opens each
// transfer.
wxString FtpWorkerEngine::GetProtocolDescription(EFtpWorkerProtocols protocol)
{
    // The same bounds as for the scheme, so a value unknown to one lookup is unknown to both.
    if (protocol < 0 || protocol >= kProtocolCount)
        return wxString();
    // Without a matching catalog entry the English text comes back unchanged.
    return wxGetTranslation(kProtocols[protocol].description);
}
