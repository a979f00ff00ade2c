#ifndef GF_FTPWORKER_CTIPICALSINGLETON_H
#define GF_FTPWORKER_CTIPICALSINGLETON_H

#include <mutex>

// A process-wide object of T, made by the first GetInstance. Worker threads
// may ask for it first at the same time, so the creation is locked. The
// object is never freed by the base; a T that is deleted clears the pointer
// so the next GetInstance makes a fresh one.
template <class T>
class CTipicalSingleton
{
public:
    static T* GetInstance()
    {
        std::lock_guard<std::mutex> lock(CreationLock());
        if (m_pThis == nullptr)
            m_pThis = new T;
        return m_pThis;
    }

    CTipicalSingleton(const CTipicalSingleton&) = delete;
    CTipicalSingleton& operator=(const CTipicalSingleton&) = delete;

protected:
    CTipicalSingleton() = default;
    ~CTipicalSingleton()
    {
        std::lock_guard<std::mutex> lock(CreationLock());
        m_pThis = nullptr;
    }

private:
    static std::mutex& CreationLock()
    {
        static std::mutex lock;
        return lock;
    }

    static T* m_pThis;
};

template <class T>
T* CTipicalSingleton<T>::m_pThis = nullptr;

#endif
