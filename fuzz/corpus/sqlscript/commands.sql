column a -
format a10
prompt &&v.
spool out.lst append
!ls
exec p(1);
set transaction read only;
select "a;" from t /* ; */;
