#!/usr/bin/env python3
# Writes DriverRecorderProxies.inc from the driver's interface declarations;
# the build runs it whenever they change, so the proxies always match them:
#   gen_driver_recorder.py SOURCE_DIR OUTPUT
import os,re,sys
root,target=sys.argv[1],sys.argv[2]
src=''.join(open(os.path.join(root,h)).read() for h in
            ('driver/include/quelmorvek/quelmorvek.h','platform/ivi/include/ivi/ividriver.h'))
# interface -> (base, [(name, params)])
ifaces={}
for m in re.finditer(r'struct (\w+) : (\w+) \{(.*?)\n\};', src, re.S):
    name,base,body=m.group(1),m.group(2),m.group(3)
    body=re.sub(r'\s+',' ',body)
    meths=re.findall(r'virtual HRESULT (\w+)\((.*?)\) = 0;', body)
    ifaces[name]=(base,meths)
def chain(i):
    out=[]
    while i in ifaces:
        base,m=ifaces[i]
        out=m+out
        i=base
    return out
# Wrapped results: (interface, method) -> (wrapper class, out interface)
wrap={('IQuelmorVek','get_Inputs'):'RecInputs',('IIviDriver','get_Identity'):'RecIdentity',
      ('IQuelmorVekInputs','get_Item'):'RecInput',('IQuelmorVekInput','get_Programs'):'RecPrograms',
      ('IQuelmorVekPrograms','get_Item'):'RecProgram',('IQuelmorVekProgram','get_Steps'):'RecSteps',
      ('IQuelmorVekSteps','get_Item'):'RecStep'}
classes=[('RecRoot','IQuelmorVek','Root'),('RecIdentity','IIviDriverIdentity','Identity'),
         ('RecInputs','IQuelmorVekInputs','Inputs'),('RecInput','IQuelmorVekInput','Input'),
         ('RecPrograms','IQuelmorVekPrograms','Programs'),('RecProgram','IQuelmorVekProgram2','Program'),
         ('RecSteps','IQuelmorVekSteps','Steps'),('RecStep','IQuelmorVekStep','Step')]
def owner(iface,meth):
    i=iface
    while i in ifaces:
        base,m=ifaces[i]
        if any(n==meth for n,_ in m): return i
        i=base
out=[]
out.append('''// Generated from the driver's interface declarations: proxies that record
// every call (interface, method and the values passed in) and forward it to
// the real driver object, wrapping the sub-objects the editor walks through.
#pragma once
// NOLINTBEGIN
''')
for cls,iface,short in reversed(classes):
    out.append(f'class {cls} final : public vek::com::ComObject<{cls}, {iface}> {{\n public:\n  {cls}(vek::com::ComPtr<{iface}> inner, CallLog log) : m_(std::move(inner)), log_(std::move(log)) {{}}\n')
    for name,params in chain(iface):
        plist=[p.strip() for p in params.split(',')] if params.strip() else []
        argnames=[p.split()[-1].lstrip('*') for p in plist]
        ins=[a for p,a in zip(plist,argnames) if '*' not in p]
        logargs=''.join(', '+a for a in ins)
        o=owner(iface,name)
        key=(o,name)
        out.append(f'  HRESULT {name}({params}) override {{\n    log_.Add(u"{short}.{name}"{logargs});\n')
        if key in wrap:
            w=wrap[key]
            outp=argnames[-1]
            inner_iface=[c for c in classes if c[0]==w][0][1]
            # out type from param
            ptype=plist[-1].rsplit(' ',1)[0].replace('**','').strip()
            out.append(f'    vek::com::ComPtr<{ptype}> real;\n')
            call=', '.join(argnames[:-1]+['real.GetAddressOf()'])
            out.append(f'    const HRESULT hr = m_->{name}({call});\n')
            out.append(f'    if (FAILED(hr) || !real) {{ *{outp} = nullptr; return hr; }}\n')
            out.append(f'    *{outp} = Wrap<{w}, {inner_iface}>(real, log_);\n    return *{outp} ? hr : E_NOINTERFACE;\n  }}\n')
        else:
            out.append(f'    return m_->{name}({", ".join(argnames)});\n  }}\n')
    out.append(''' protected:
  HRESULT QueryOther(REFIID riid, void** object) override { return m_->QueryInterface(riid, object); }

 private:
''')
    out.append(f'  vek::com::ComPtr<{iface}> m_;\n  CallLog log_;\n}};\n\n')
out.append('// NOLINTEND\n')
os.makedirs(os.path.dirname(target),exist_ok=True)
open(target,'w').write(''.join(out))
