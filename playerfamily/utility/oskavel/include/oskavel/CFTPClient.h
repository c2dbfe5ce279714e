#pragma once
// Uploads files to an FTP server: log-in with user and password, the server's folder at log-in
// as the base of every remote path, folder chains made below it, single files sent unchanged
// (image type) in blocks of 2048 bytes. Every failure is reported as a text for the user; none
// as a result. Calls run on the caller's thread; between blocks its waiting events are handled,
// so a window stays alive during an upload.
//
// The settings of the store "PlayerUtilities", group "FTP": "ConnectTimeoutMs",
// "ReceiveTimeoutMs" and "SendTimeoutMs" (each 30 when unset: enough only on a local network;
// raise them for anything farther), and "Passive" (false: the server connects to us, PORT or
// EPRT; true: EPSV). User, password and paths holding a carriage return or line feed are
// refused. Not copyable.

#include <oskavel/OskavelExport.h>

#include <memory>
#include <string>

namespace dud::oskavel::internal {
class FtpControl;
}

namespace MyLib {

class OSKAVEL_EXPORT CFTPClient {
public:
    static constexpr int kBlockBytes = 2048;
    static constexpr int kDefaultTimeoutMs = 30;

    CFTPClient();
    // Disconnects.
    ~CFTPClient();
    CFTPClient(const CFTPClient&) = delete;
    CFTPClient& operator=(const CFTPClient&) = delete;

    // Ends a connection, then logs in to `server` (a name or address; port 0 is 21). On failure
    // `error` is "FTP Connect Error:" followed by the reason and no connection is left; on success
    // it is empty and the server's current folder is the base folder.
    void m_S_Connect(const std::string& server, const std::string& user, const std::string& password, int port,
                     std::string& error);
    void m_S_Disconnect();
    bool m_F_b_IsConnected() const { return m_pConnection != nullptr; }
    const std::string& m_F_s_GetBaseDir() const { return m_strBaseDir; }

    // Below the base folder, changes into or creates each folder of `path` that a "/" follows
    // (so "a/b/" makes a and a/b, "a/b" only a). "Create FTP Folder Error :" + path when one can
    // be neither entered nor made (the walk stops there). The server's folder is left where the
    // walk ended. Nothing without a connection.
    void m_S_CreateRemoteDirectory(const char* path, std::string& error);
    // Sends `localFile` to `remoteName` below the base folder, changing into the folder first.
    // Errors: "FTP Folder Find Error:" + folder, the system's message for a local file that
    // cannot be read, "FTP File Open Error :" + folder + file name, "FTP Send Size Error : " +
    // local path when not every byte arrived. Nothing without a connection.
    void m_S_UploadSingleFile(const char* localFile, const char* remoteName, std::string& error);

private:
    std::string remotePath(const std::string& relative) const;

    std::unique_ptr<dud::oskavel::internal::FtpControl> m_pConnection;
    std::string m_strBaseDir;
};

} // namespace MyLib
