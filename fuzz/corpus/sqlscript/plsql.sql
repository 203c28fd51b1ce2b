create or replace
procedure p is
begin
  /* a / here
/
*/ null;
end;
/
select 'it''s;' from dual;
.
set define ^
select ^x from dual
