#include "engines/ModelAPICredentialStoreError.h"

#include "language/Localization.h"

ModelAPICredentialStoreError::ModelAPICredentialStoreError(Code code, int status, bool serviceUnavailable)
    : m_code(code), m_status(status), m_serviceUnavailable(serviceUnavailable) {
    m_what = QStringLiteral("ModelAPICredentialStoreError %1 (status %2)")
                 .arg(int(code))
                 .arg(status)
                 .toStdString();
}

QString ModelAPICredentialStoreError::description() const {
    switch (m_code) {
    case keychain:
        if (m_serviceUnavailable)
            return L(QStringLiteral("没有可用的系统钥匙串服务（Secret Service），API Key 未保存"));
        return L(QStringLiteral("系统钥匙串返回错误 %@"), {QString::number(m_status)});
    case encodeFailed:
        return L(QStringLiteral("无法写出 API 配置"));
    case decodeFailed:
        return L(QStringLiteral("钥匙串中的 API 配置无法读取"));
    case invalidAPIKey:
        return L(QStringLiteral("API Key 含有控制字符"));
    }
    return QString();
}
