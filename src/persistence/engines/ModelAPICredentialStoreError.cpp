#include "engines/ModelAPICredentialStoreError.h"

#include "engines/SecretStore.h"
#include "language/Localization.h"

ModelAPICredentialStoreError::ModelAPICredentialStoreError(Code code, int status, SecretStoreError::Cause cause,
                                                           QString backendMessage)
    : m_code(code), m_status(status), m_cause(cause),
      m_backendMessage(std::move(backendMessage)) {
    m_what = QStringLiteral("ModelAPICredentialStoreError %1 (status %2)")
                 .arg(int(code))
                 .arg(status)
                 .toStdString();
}

QString ModelAPICredentialStoreError::description() const {
    switch (m_code) {
    case keychain:
        // The keyring asked to be unlocked and the user dismissed its
        // prompt: the keyring is there, the user said no.
        if (m_cause == SecretStoreError::Cause::locked || m_status == SecretStoreError::accessDeniedByUser ||
            m_status == SecretStoreError::accessDenied)
            return L(QStringLiteral("已取消：系统密钥环未解锁，接口密钥未保存。"));
        // The keyring runs, but has nowhere to put the key: the prompt to
        // make a default keyring was dismissed, or none could be shown.
        if (m_cause == SecretStoreError::Cause::noDefaultKeyring)
            return L(QStringLiteral(
                "系统密钥环中没有可存放接口密钥的默认密钥环（创建它的提示已被关闭或无法显示），接口密钥未保存。请再次保存，并在提示时为新密钥环设置密码；或在密钥环管理工具（如“密码和密钥”）中创建一个默认密钥环，再保存。"));
        if (m_cause == SecretStoreError::Cause::noService)
            return L(QStringLiteral(
                "没有可用的系统密钥环（Secret Service），接口密钥未保存。请启动或安装提供 Secret Service 的密钥环（如 GNOME Keyring、KeePassXC），解锁后再保存。"));
        // The service's own words say more than its number would.
        if (!m_backendMessage.trimmed().isEmpty())
            return L(QStringLiteral("系统密钥环未能完成操作：%@"), {m_backendMessage.trimmed()});
        return L(QStringLiteral("系统密钥环未能完成操作"));
    case encodeFailed:
        return L(QStringLiteral("无法写出 API 配置"));
    case decodeFailed:
        return L(QStringLiteral("系统密钥环中的 API 配置无法读取"));
    case invalidAPIKey:
        return L(QStringLiteral("接口密钥含有控制字符"));
    }
    return QString();
}
